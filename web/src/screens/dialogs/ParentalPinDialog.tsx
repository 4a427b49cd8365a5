// Asks for the parental PIN; a right PIN unlocks adult content (and whatever
// the caller guards) for the core's unlock period.
import { Lock } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api';
import { store } from '../../store/store';
import { profileErrorText } from '../profiles/profileErrors';
import { ModalWindow } from './ModalWindow';

export interface ParentalPinDialogProps {
  onClose: () => void;
  onUnlocked: () => void;
}

export function ParentalPinDialog({ onClose, onUnlocked }: ParentalPinDialogProps) {
  const [pin, setPin] = useState('');
  // "Code incorrect.", the lock-out after too many tries, or the core's error.
  const [problem, setProblem] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy) return;
    setBusy(true);
    setProblem(null);
    try {
      if (await api.verifyParentalPin(pin)) {
        store.getState().setParentalUnlocked(true);
        onUnlocked();
        onClose();
        return;
      }
      setProblem('Code incorrect.');
      setPin('');
    } catch (e) {
      setProblem(profileErrorText(e));
    } finally {
      setBusy(false);
    }
  };

  return (
    <ModalWindow
      title="Contrôle parental"
      subtitle="Entrez le code PIN pour déverrouiller"
      icon={<Lock size={20} />}
      size="sm"
      onClose={onClose}
      screen="parental-pin"
      footer={
        <button className="btn btn-primary" disabled={busy} onClick={() => void submit()}>
          Déverrouiller
        </button>
      }
    >
      <div className="parental-pin">
        <input
          className="settings-input"
          type="password"
          inputMode="numeric"
          autoComplete="off"
          placeholder="Code PIN"
          aria-label="Code PIN"
          autoFocus
          value={pin}
          onChange={(e) => setPin(e.target.value)}
          onKeyDown={(e) => {
            if (e.key === 'Enter') void submit();
          }}
        />
        {problem && <p className="test-result danger">{problem}</p>}
      </div>
    </ModalWindow>
  );
}

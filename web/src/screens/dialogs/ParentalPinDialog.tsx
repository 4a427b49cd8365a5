// Asks for the parental PIN; a right PIN unlocks adult content (and whatever
// the caller guards) for the core's unlock period.
import { Lock } from 'lucide-react';
import { useState } from 'react';
import { api, errorText } from '../../api';
import { store } from '../../store/store';
import { ModalWindow } from './ModalWindow';

export interface ParentalPinDialogProps {
  onClose: () => void;
  onUnlocked: () => void;
}

export function ParentalPinDialog({ onClose, onUnlocked }: ParentalPinDialogProps) {
  const [pin, setPin] = useState('');
  const [wrong, setWrong] = useState(false);
  const [busy, setBusy] = useState(false);

  const submit = async () => {
    if (busy) return;
    setBusy(true);
    setWrong(false);
    try {
      if (await api.verifyParentalPin(pin)) {
        store.getState().setParentalUnlocked(true);
        onUnlocked();
        onClose();
        return;
      }
      setWrong(true);
      setPin('');
    } catch (e) {
      store.getState().toast('Contrôle parental', errorText(e), 'error');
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
        {wrong && <p className="test-result danger">Code incorrect.</p>}
      </div>
    </ModalWindow>
  );
}

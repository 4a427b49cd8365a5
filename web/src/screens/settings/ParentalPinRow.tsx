// The parental PIN row: set, change or remove the PIN.
import { useState } from 'react';
import { api } from '../../api';
import { SettingRow } from '../../components/controls';
import { store } from '../../store/store';
import { profileErrorText } from '../profiles/profileErrors';
import { TextInput } from './inputs';
import { useSettingValue } from './useSetting';

export function ParentalPinRow() {
  const pinHash = useSettingValue('parental.pinHash');
  const hasPin = typeof pinHash === 'string' && pinHash !== '';
  const [oldPin, setOldPin] = useState('');
  const [newPin, setNewPin] = useState('');
  const [busy, setBusy] = useState(false);

  const apply = async () => {
    setBusy(true);
    try {
      const ok = await api.setParentalPin(oldPin === '' ? null : oldPin, newPin === '' ? null : newPin);
      if (!ok) {
        store.getState().toast('PIN incorrect', '', 'error');
        return;
      }
      const fresh = await api.getSettings();
      await store.getState().setSettings(() => fresh);
      setOldPin('');
      setNewPin('');
      store.getState().toast('Contrôle parental mis à jour', '', 'success');
    } catch (e) {
      store.getState().toast('Contrôle parental', profileErrorText(e), 'error');
    } finally {
      setBusy(false);
    }
  };

  return (
    <SettingRow
      title="Code PIN"
      description={
        hasPin
          ? "Un PIN est défini. Entrez l'ancien pour le changer, ou laissez le nouveau vide pour le supprimer."
          : 'Définissez un PIN pour activer le contrôle parental.'
      }
    >
      {hasPin && <TextInput masked value={oldPin} onChange={setOldPin} placeholder="Ancien PIN" />}
      <TextInput masked value={newPin} onChange={setNewPin} placeholder="Nouveau PIN" />
      <button className="btn" disabled={busy} onClick={() => void apply()}>
        Appliquer
      </button>
    </SettingRow>
  );
}

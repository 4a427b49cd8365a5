// Renaming one channel by hand.
import { useState } from 'react';
import { api, errorText } from '../../api';
import { store } from '../../store/store';
import type { DialogChannel } from './channelOfDetail';
import { ModalWindow } from './ModalWindow';

const TITLE = 'Modifier le nom de la chaîne';

// The name sent: the trimmed text, or the current name when only blanks remain.
export function renamedName(text: string, current: string): string {
  return text.trim() || current;
}

export function RenameChannelDialog({ channel, onClose, onSaved }: { channel: DialogChannel; onClose: () => void; onSaved: () => void }) {
  const [name, setName] = useState(channel.name);
  const [busy, setBusy] = useState(false);

  const save = async () => {
    if (busy) return;
    setBusy(true);
    try {
      await api.renameChannel(channel.id, renamedName(name, channel.name));
    } catch (e) {
      store.getState().toast(TITLE, errorText(e), 'error');
      setBusy(false);
      return;
    }
    onSaved();
    onClose();
  };

  const footer = (
    <>
      <button className="btn" onClick={onClose}>
        Annuler
      </button>
      <button className="btn btn-primary" disabled={busy} onClick={() => void save()}>
        Enregistrer
      </button>
    </>
  );

  return (
    <ModalWindow screen="rename-channel" size="sm" title={TITLE} onClose={onClose} footer={footer}>
      <form
        className="dialog-form"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <input className="dialog-input" aria-label="Nom de la chaîne" autoFocus value={name} onChange={(e) => setName(e.target.value)} />
        <p className="form-note">
          Pour supprimer automatiquement des préfixes/suffixes sur toutes les chaînes, utilisez Paramètres → Liste de lecture → Modifier les noms
          des chaînes.
        </p>
      </form>
    </ModalWindow>
  );
}

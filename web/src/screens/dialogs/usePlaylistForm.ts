// Data and events of the playlist form: fields, connection test, add/save.
import { useState } from 'react';
import { api, errorText } from '../../api';
import type { Playlist } from '../../api/types';
import { store } from '../../store/store';
import {
  buildPlaylistRequest, connectionChanged, editedPlaylist, fieldsOf, testResultText, xtreamLinkOf,
  type PlaylistFields, type SourceKind,
} from './playlistRequest';

export function usePlaylistForm(edit: Playlist | null, initialKind: SourceKind | null, onClose: () => void) {
  const [kind, setKind] = useState<SourceKind | null>((edit?.kind as SourceKind | undefined) ?? initialKind);
  const [fields, setFields] = useState<PlaylistFields>(() => fieldsOf(edit));
  const [busy, setBusy] = useState(false);
  const [result, setResult] = useState('');
  const macAddress: string | null = null;

  const set = (key: keyof PlaylistFields, value: string) => {
    if (key === 'server') {
      const link = xtreamLinkOf(value);
      if (link) {
        setFields((f) => ({ ...f, server: link.server, user: link.user, pass: link.pass }));
        return;
      }
    }
    setFields((f) => ({ ...f, [key]: value }));
  };

  const test = async () => {
    if (!kind) return;
    setResult('');
    setBusy(true);
    try {
      const req = buildPlaylistRequest(kind, fields, macAddress);
      const answer = await api.testPlaylistConnection(req);
      setResult(testResultText(req.kind, answer));
    } catch (e) {
      setResult(`Échec : ${errorText(e)}`);
    } finally {
      setBusy(false);
    }
  };

  const submit = async () => {
    if (!kind) return;
    const s = store.getState();
    setBusy(true);
    try {
      const req = buildPlaylistRequest(kind, fields, macAddress);
      if (edit) {
        const changed = connectionChanged(edit, req);
        await api.updatePlaylist(editedPlaylist(edit, req));
        await s.reloadPlaylists();
        if (changed) {
          s.setRefreshing(edit.id, 'Actualisation en cours…');
          api.refreshPlaylist(edit.id, true).catch((e) => {
            store.getState().setRefreshing(edit.id, null);
            store.getState().toast('Actualisation', errorText(e), 'error');
          });
        }
        s.toast('Connexion modifiée', changed ? 'Les chaînes sont rechargées avec les nouveaux paramètres.' : req.name, 'success');
      } else {
        const added = await api.addPlaylist(req);
        await s.reloadPlaylists();
        if (added?.id) store.getState().selectPlaylist(added.id);
        s.toast('Liste ajoutée', 'Chargement des chaînes en cours…', 'success');
        void store.getState().setSettings({ onboardingDone: true });
      }
      setBusy(false);
      onClose();
    } catch (e) {
      setBusy(false);
      s.toast('Ajout impossible', errorText(e), 'error');
    }
  };

  const back = () => {
    setKind(null);
    setResult('');
  };

  return { kind, setKind, fields, set, busy, result, test, submit, back, macAddress };
}

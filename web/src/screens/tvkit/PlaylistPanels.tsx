// The remote layouts' "Programmations" (reminders) and "Connexions"
// (playlists) screens.
import { useEffect, useRef, useState } from 'react';
import { api, errorText } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { formatDayClock } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';

export function BoxReminders() {
  useLanguage();
  const reminders = useAppStoreShallow((s) => ({ list: s.reminders })).list;
  const ref = useRef<HTMLElement>(null);
  remoteFocusNavigation(() => ref.current, true, reminders.length);
  useEffect(() => void store.getState().reloadReminders(), []);
  const remove = async (id: string) => {
    try {
      await api.deleteReminder(id);
      await store.getState().reloadReminders();
    } catch (e) {
      store.getState().toast(translate('Programmations'), errorText(e), 'error');
    }
  };
  return (
    <section className="box-screen" data-screen="box-reminders" ref={ref}>
      <h1>{translate('Programmations')}</h1>
      {reminders.length === 0 && <p className="tv-muted">{translate('Aucune programmation.')}</p>}
      <div className="tv-col" data-nav-col>
        {reminders.map((r) => (
          <div key={r.id} className="box-line">
            <span>
              {formatDayClock(r.start)} · {r.title}
            </span>
            <button type="button" className="remote-btn" onClick={() => void remove(r.id)}>
              {translate('Supprimer')}
            </button>
          </div>
        ))}
      </div>
    </section>
  );
}

export function BoxPlaylists() {
  useLanguage();
  const s = useAppStoreShallow((st) => ({ playlists: st.playlists, playlistId: st.playlistId }));
  const [confirm, setConfirm] = useState<string | null>(null);
  const ref = useRef<HTMLElement>(null);
  remoteFocusNavigation(() => ref.current, true, `${s.playlists.length}:${confirm}`);
  const st = store.getState();
  const refresh = (id: string, name: string) =>
    void api.refreshPlaylist(id).then(
      () => st.toast(translate('Actualisation lancée'), name, 'success'),
      (e) => st.toast(name, errorText(e), 'error'),
    );
  const remove = async (id: string, name: string) => {
    setConfirm(null);
    try {
      await api.deletePlaylist(id);
      await st.reloadPlaylists();
      st.toast(translate('Liste supprimée'), name, 'success');
    } catch (e) {
      st.toast(name, errorText(e), 'error');
    }
  };
  return (
    <section className="box-screen" data-screen="box-playlists" ref={ref}>
      <h1>{translate('Connexions')}</h1>
      <div className="tv-col" data-nav-col>
        {s.playlists.map((p) => (
          <div key={p.id} className={`box-line${p.id === s.playlistId ? ' current' : ''}`}>
            <span>
              {p.name} <small className="tv-muted">{p.kind}</small>
            </span>
            <button type="button" className="remote-btn" onClick={() => st.selectPlaylist(p.id)}>
              {translate('Utiliser')}
            </button>
            <button type="button" className="remote-btn" onClick={() => refresh(p.id, p.name)}>
              {translate('Actualiser')}
            </button>
            <button type="button" className="remote-btn" onClick={() => (st.setAddPlaylistEdit(p), st.setAddPlaylistOpen(true))}>
              {translate('Modifier')}
            </button>
            {confirm === p.id ? (
              <button type="button" className="remote-btn danger" onClick={() => void remove(p.id, p.name)}>
                {translateWith('Supprimer « {name} » ?', { name: p.name })}
              </button>
            ) : (
              <button type="button" className="remote-btn" onClick={() => setConfirm(p.id)}>
                {translate('Supprimer')}
              </button>
            )}
          </div>
        ))}
        <button type="button" className="remote-btn primary" onClick={() => st.setAddPlaylistOpen(true)}>
          {translate('Ajouter une liste de lecture')}
        </button>
      </div>
    </section>
  );
}

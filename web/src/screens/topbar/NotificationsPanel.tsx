// The notifications panel under the top bar: recordings in progress, the
// next scheduled recordings and the programme reminders.
import { useEffect, useRef } from 'react';
import { Bell, Circle, Clock, Trash2, X } from 'lucide-react';
import { api, errorText, type Recording } from '../../api';
import { useAppStoreShallow } from '../../store/hooks';
import { formatDayClock } from '../../store/format';
import { store, type Section } from '../../store/store';
import { useCutout } from '../player/useCutout';
import './notifications.css';

const SCHEDULED_SHOWN = 5;

function openRecordings(status: 'recording' | 'scheduled', onClose: () => void) {
  const s = store.getState();
  s.setTab('live');
  s.setLiveSection({ kind: 'recordings', status } as Section);
  onClose();
}

export function NotificationsPanel({ onClose }: { onClose: () => void }) {
  const { recordings, reminders } = useAppStoreShallow((s) => ({ recordings: s.recordings, reminders: s.reminders }));
  const ref = useRef<HTMLElement>(null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useCutout('notifications', ref, true, 14);

  // A press outside closes the panel, watched from the turn after opening so
  // the press that opened it does not count. The top bar's own button
  // toggles the panel itself.
  useEffect(() => {
    const onPress = (e: MouseEvent) => {
      const target = e.target as Element | null;
      if (!target || ref.current?.contains(target) || target.closest?.('[data-notif-toggle]')) return;
      closeRef.current();
    };
    const timer = setTimeout(() => window.addEventListener('mousedown', onPress), 0);
    return () => {
      clearTimeout(timer);
      window.removeEventListener('mousedown', onPress);
    };
  }, []);

  const running = recordings.filter((r) => r.status === 'recording');
  const scheduled = recordings.filter((r) => r.status === 'scheduled').slice(0, SCHEDULED_SHOWN);
  const empty = running.length === 0 && scheduled.length === 0 && reminders.length === 0;

  const deleteReminder = async (id: string) => {
    try {
      await api.deleteReminder(id);
    } catch (e) {
      store.getState().toast('Rappel', errorText(e), 'error');
    }
    await store.getState().reloadReminders();
  };

  const recordingRow = (r: Recording, status: 'recording' | 'scheduled') => (
    <button key={r.id} type="button" className="notif-row" data-recording={r.id} onClick={() => openRecordings(status, onClose)}>
      {status === 'recording' ? <Circle size={12} className="notif-live" /> : <Clock size={14} />}
      <span className="notif-text">
        {status === 'recording' ? (
          <>
            <strong>Enregistrement en cours</strong>
            <small>
              {r.title} · {r.channelName}
            </small>
          </>
        ) : (
          <>
            <strong>{r.title}</strong>
            <small>Programmé · {r.scheduledStart != null ? formatDayClock(r.scheduledStart) : ''}</small>
          </>
        )}
      </span>
    </button>
  );

  return (
    <aside className="panel notifications-panel" data-screen="notifications" ref={ref}>
      <div className="notif-head">
        <Bell size={16} />
        <span>{' \u00a0'}NOTIFICATIONS</span>
        <button type="button" className="notif-close" aria-label="Fermer" title="Fermer" onClick={onClose}>
          <X size={16} />
        </button>
      </div>
      {empty && <p className="notif-empty">Aucune notification</p>}
      {running.map((r) => recordingRow(r, 'recording'))}
      {scheduled.map((r) => recordingRow(r, 'scheduled'))}
      {reminders.map((m) => (
        <div key={m.id} className="notif-row" data-reminder={m.id}>
          <Bell size={14} />
          <span className="notif-text">
            <strong>{m.title}</strong>
            <small>
              Rappel · {m.channelName} · {formatDayClock(m.start)}
            </small>
          </span>
          <button type="button" className="notif-delete" aria-label="Supprimer le rappel" title="Supprimer le rappel" onClick={() => void deleteReminder(m.id)}>
            <Trash2 size={14} />
          </button>
        </div>
      ))}
    </aside>
  );
}

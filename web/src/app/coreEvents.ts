// What the root does with the core's events.
import type { EpgProgress, ImportProgress, ReminderDue, StartupRefresh } from '../api';
import { translate } from '../i18n';
import { pushPlayerLog } from '../reports/playerLogs';
import { emitPageEvent, PAGE_EVENTS } from '../store/page';
import { store } from '../store/store';

const GROUPING = new Intl.NumberFormat('fr-FR');

export function onPlaylistProgress(p: ImportProgress) {
  if (!p || typeof p.playlistId !== 'string') return;
  const s = store.getState();
  const message = typeof p.message === 'string' ? p.message : '';
  const waiting = p.pace === 'waiting';
  const text = waiting
    ? translate(message)
    : p.pace === 'gentle'
      ? `${message} · ${translate('ralenti pendant la lecture')}`
      : message;
  if (p.done) s.setRefreshing(p.playlistId, null);
  else s.setRefreshing(p.playlistId, text, { current: Number(p.current) || 0, total: Number(p.total) || 0 }, waiting);
  if (p.done && p.error) s.toast('Mise à jour de la liste', p.error, 'error');
  else if (p.done && !waiting) void s.reloadPlaylists().catch(() => {});
}

export function onPlaylistUpdated() {
  void store
    .getState()
    .reloadPlaylists()
    .catch(() => {})
    .then(() => emitPageEvent(PAGE_EVENTS.playlistUpdated));
}

export function onEpgProgress(p: EpgProgress) {
  if (!p || typeof p.playlistId !== 'string') return;
  const s = store.getState();
  if (p.stage === 'error' && p.error) s.toast('EPG', p.error, 'error');
  if (p.done) {
    s.setEpgStage(p.playlistId, null);
  } else if (p.stage === 'waiting') {
    s.setEpgStage(p.playlistId, translate('Guide TV en attente : une lecture est en cours'));
  } else if (p.stage === 'download') {
    s.setEpgStage(p.playlistId, translate('Téléchargement du guide TV…'));
  } else if (p.stage === 'import') {
    let text = translate('Mise à jour du guide TV…');
    if (typeof p.programs === 'number' && p.programs !== 0) text += ` ${GROUPING.format(p.programs)}`;
    if (p.pace === 'gentle') text += ` · ${translate('ralenti pendant la lecture')}`;
    s.setEpgStage(p.playlistId, text);
  }
}

export function onStartupRefresh(p: StartupRefresh) {
  const s = store.getState();
  if (p && s.bootRefresh !== null && s.bootRefresh === p.playlistId) s.setBootRefresh(null);
}

export function onRecordingChanged() {
  void store.getState().reloadRecordings();
}

export function onReminderDue(p: ReminderDue) {
  const s = store.getState();
  s.toast(`Rappel : ${p?.title ?? ''}`, `Commence bientôt sur ${p?.channel ?? ''}`, 'info');
  void s.reloadReminders();
}

export function onPlayerLog(payload: unknown) {
  pushPlayerLog(payload);
}

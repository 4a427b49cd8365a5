// The recordings screen's data: which recordings a section shows, the text of
// a row, the rules the page writes, and the actions on a recording.
import { api, errorText, type Recording } from '../../api';
import { player } from '../../player';
import { formatClock, formatDayClock, formatSize, nowSecs } from '../../store/format';
import { store } from '../../store/store';

export type ListStatus = 'scheduled' | 'recording' | 'completed' | 'failed';

export interface Rule {
  id: string;
  keyword: string;
  channelId: string | null;
  channelName: string | null;
  enabled: boolean;
  matchTitleOnly: boolean;
  createdAt: number;
  [key: string]: unknown;
}

export interface PickedChannel {
  id: string;
  name: string;
  [key: string]: unknown;
}

export const LISTS: Record<ListStatus, { heading: string; subheading: string }> = {
  scheduled: { heading: 'Planifié', subheading: 'Enregistrements programmés à venir.' },
  recording: { heading: 'En cours', subheading: "Enregistrements en cours d'écriture." },
  completed: { heading: 'Terminé', subheading: 'Enregistrements disponibles sur le disque.' },
  failed: { heading: 'Échec', subheading: 'Enregistrements annulés ou en erreur.' },
};

export function isListStatus(status: unknown): status is ListStatus {
  return typeof status === 'string' && Object.prototype.hasOwnProperty.call(LISTS, status);
}

export function recordingsOf(status: ListStatus, list: readonly Recording[]): Recording[] {
  return list.filter((r) => r.status === status || (status === 'failed' && r.status === 'cancelled'));
}

// The line under a row's title.
export function recordingLine(r: Recording): string {
  let line = r.channelName ?? '';
  if (r.status === 'scheduled' && r.scheduledStart != null) {
    line += ' · ' + formatDayClock(r.scheduledStart) + ' – ' + (r.scheduledStop != null ? formatClock(r.scheduledStop) : '');
  } else if (r.startedAt != null) {
    line += ' · ' + formatDayClock(r.startedAt);
  }
  if (r.bytes > 0) line += ' · ' + formatSize(r.bytes);
  if (r.error) line += ' · ' + r.error;
  return line;
}

export function freeSpaceText(free: number | null | undefined): string {
  return free == null ? '' : formatSize(free) + ' libres';
}

export function newRule(keyword: string, channel: PickedChannel | null, matchTitleOnly: boolean): Rule {
  return {
    id: crypto.randomUUID(),
    keyword: keyword.trim(),
    channelId: channel?.id ?? null,
    channelName: channel?.name ?? null,
    enabled: true,
    matchTitleOnly,
    createdAt: nowSecs(),
  };
}

export function ruleLine(rule: Rule): string {
  return (
    'Chaîne : ' +
    (rule.channelId ? rule.channelName || rule.channelId : 'Toutes les chaînes') +
    ' · ' +
    (rule.matchTitleOnly ? 'titre uniquement' : 'titre et description')
  );
}

// Cancelling the question keeps the file but still removes the entry.
export const DELETE_FILE_QUESTION =
  "Supprimer aussi le fichier sur le disque ?\n\nOK : supprime l'enregistrement et son fichier.\nAnnuler : retire l'enregistrement de la liste et garde le fichier.";

export async function deleteRecording(r: Recording, ask: (q: string) => boolean = (q) => window.confirm(q)) {
  const deleteFile = r.status === 'completed' ? ask(DELETE_FILE_QUESTION) : false;
  try {
    await api.deleteRecording(r.id, deleteFile);
  } catch (e) {
    store.getState().toast('Suppression', errorText(e), 'error');
  }
  await store.getState().reloadRecordings();
}

// Failures of stop and cancel go to the page's handler for unhandled failures.
export async function stopRecording(r: Recording) {
  await api.stopRecording(r.id);
  await store.getState().reloadRecordings();
}

export async function cancelRecording(r: Recording) {
  await api.cancelRecording(r.id);
  await store.getState().reloadRecordings();
}

export function playRecording(r: Recording) {
  void player.playFile(r.outputPath, r.title);
}

export function createdMessage(n: number): string {
  return n > 0 ? `${n} enregistrement(s) programmé(s)` : 'Aucun programme correspondant pour le moment';
}

export function checkedMessage(n: number): string {
  return `${n} nouvel(aux) enregistrement(s) programmé(s)`;
}

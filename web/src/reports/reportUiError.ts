// Error reports from the page to the core's report command: once per
// distinct error for the automatic kinds; the user's own reports always go,
// with the playback state, the player's log and the last keys.
import { api } from '../api';
import { keyLogText } from '../keys/remoteKeyLayer';
import { store } from '../store/store';
import { deviceFacts } from './deviceFacts';
import { playerLogs, playerLogText } from './playerLogs';
import { playbackSummary } from './playbackSummary';
import { redactUrls } from './redact';

const sent = new Set<string>();

export async function reportUiError(kind: string, message: string, details = ''): Promise<boolean> {
  if (kind !== 'manual') {
    const key = `${kind}:${message.slice(0, 160)}`;
    if (sent.has(key)) return false;
    sent.add(key);
  } else {
    const parts: string[] = [`--- lecture ---\n${playbackSummary(store.getState())}`];
    if (playerLogs().length) parts.push(`--- journal du lecteur ---\n${playerLogText(40)}`);
    const keys = keyLogText();
    if (keys) parts.push(`--- dernières touches ---\n${keys}`);
    if (details) parts.push(details);
    details = parts.join('\n\n');
  }
  const facts = deviceFacts(navigator.userAgent, navigator.platform, navigator.maxTouchPoints);
  try {
    const report = { kind, message: redactUrls(message), details: redactUrls(details), ...facts };
    return (await api.reportError(report)) === true;
  } catch {
    return false;
  }
}

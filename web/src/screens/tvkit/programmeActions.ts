// Opening a programme from a guide or a programme list: catch-up for a past
// programme in the archive, the channel for the one on now, a reminder for
// one to come.
import { api, errorText, type EpgProgramme, type LiveChannel } from '../../api';
import { translate } from '../../i18n';
import { player } from '../../player';
import { nowSecs } from '../../store/format';
import { store } from '../../store/store';
import { archiveDays, canReplay, chunk, cleanProgrammes, programmeTiming } from './programmes';
import { liveListStore } from './liveListStore';

export interface OpenOptions {
  fullscreen?: boolean;
  fromStart?: boolean;
}

export async function openProgramme(channel: LiveChannel, p: EpgProgramme | null, options: OpenOptions = {}): Promise<void> {
  const st = store.getState();
  const now = nowSecs();
  const full = options.fullscreen !== false;
  const fs = async () => {
    if (full) await player.setFullscreen(true);
  };
  if (!p) {
    await player.playChannel(channel);
    await fs();
    return;
  }
  const timing = programmeTiming(p, now);
  if (timing === 'past') {
    if (canReplay(channel, p, now)) {
      await player.playCatchup(channel, p);
      await fs();
      return;
    }
    const why = archiveDays(channel) > 0 ? translate('Cette émission est trop ancienne pour le rattrapage.') : translate('Cette chaîne ne propose pas de rattrapage.');
    st.toast(translate('Rattrapage indisponible'), why, 'info');
    return;
  }
  if (timing === 'now') {
    if (options.fromStart && archiveDays(channel) > 0) await player.playCatchup(channel, p);
    else await player.playChannel(channel);
    await fs();
    return;
  }
  try {
    await api.addReminder(channel.id, p.title, p.start, p.stop);
    st.toast(translate('Rappel ajouté'), p.title, 'success');
    void st.reloadReminders();
  } catch (e) {
    st.toast(translate('Rappel'), errorText(e), 'error');
  }
}

// Guide windows of many channels, asked in groups of 60; each list cleaned.
export async function guideWindows(channelIds: readonly string[], from: number, to: number): Promise<Record<string, EpgProgramme[]>> {
  const out: Record<string, EpgProgramme[]> = {};
  for (const group of chunk(channelIds)) {
    const answer = (await api.getEpgWindow([...group], from, to)) as unknown;
    for (const [id, list] of Object.entries((answer ?? {}) as Record<string, EpgProgramme[]>)) out[id] = cleanProgrammes(Array.isArray(list) ? list : []);
  }
  return out;
}

// One channel's programmes between two times, or the provider's short guide when the window is empty.
export async function channelProgrammes(channel: LiveChannel, from: number, to: number): Promise<EpgProgramme[]> {
  const windows = await guideWindows([channel.id], from, to).catch(() => ({}) as Record<string, EpgProgramme[]>);
  const list = windows[channel.id] ?? [];
  if (list.length > 0) return list;
  const short = await api.xtreamShortEpg(channel.id).catch(() => [] as EpgProgramme[]);
  return cleanProgrammes(Array.isArray(short) ? short : []);
}

// The hint of a programme list entry, by the programme's state.
export function programmeHint(channel: LiveChannel, p: EpgProgramme, now: number): string {
  const timing = programmeTiming(p, now);
  if (timing === 'past') return canReplay(channel, p, now) ? translate('OK : regarder en rattrapage') : '';
  if (timing === 'now') return archiveDays(channel) > 0 ? translate('OK : reprendre depuis le début') : translate('OK : regarder');
  return translate('OK : me rappeler');
}

// The next or previous channel of the live list (its first when the playing one is not in it).
export async function zap(step: 1 | -1) {
  const { channels } = liveListStore.store.getState();
  const playing = store.getState().playing;
  if (channels.length === 0) return;
  const at = channels.findIndex((c) => c.id === playing?.channel?.id || c.id === playing?.id);
  const next = at < 0 ? channels[0] : channels[(at + step + channels.length) % channels.length];
  await player.playChannel(next);
}


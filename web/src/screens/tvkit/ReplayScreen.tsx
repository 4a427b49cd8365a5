// Replay: the live categories with archive, their channels with archive,
// the days of a channel's archive and the past programmes of a day.
import { useEffect, useRef, useState } from 'react';
import { api, type EpgProgramme, type LiveChannel } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { currentLocale, translate, useLanguage } from '../../i18n';
import { formatClock, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { guideWindows, openProgramme } from './programmeActions';
import { archiveDays, DAY_SECS, programmeTiming } from './programmes';

export const REPLAY_CHANNEL_LIMIT = 2000;

interface Category {
  categoryId: string;
  name: string;
}

// Midnight of each archive day, the newest first.
export function replayDays(days: number, now: number): number[] {
  const today = new Date(now * 1000);
  today.setHours(0, 0, 0, 0);
  return Array.from({ length: Math.max(1, days) + 1 }, (_, i) => {
    const d = new Date(today);
    d.setDate(today.getDate() - i);
    return Math.floor(d.getTime() / 1000);
  });
}

export function ReplayScreen() {
  useLanguage();
  const playlistId = useAppStore((s) => s.playlistId);
  const ref = useRef<HTMLElement>(null);
  const [categories, setCategories] = useState<Category[] | null>(null);
  const [category, setCategory] = useState<string | null>(null);
  const [channels, setChannels] = useState<LiveChannel[]>([]);
  const [channel, setChannel] = useState<LiveChannel | null>(null);
  const [day, setDay] = useState<number | null>(null);
  const [programmes, setProgrammes] = useState<EpgProgramme[]>([]);
  remoteFocusNavigation(() => ref.current, true, `${categories?.length}:${channels.length}:${channel?.id}:${day}:${programmes.length}`);

  useEffect(() => {
    if (!playlistId) return;
    void api.getLiveCategories(playlistId, true).then(
      (rows) => setCategories(((rows ?? []) as Array<{ categoryId?: unknown; name?: unknown }>).filter((r) => r.categoryId != null).map((r) => ({ categoryId: String(r.categoryId), name: String(r.name ?? '') }))),
      () => setCategories([]),
    );
  }, [playlistId]);

  useEffect(() => {
    if (!playlistId || !category) return;
    setChannel(null);
    void api
      .getLiveChannels({ playlistId, categoryId: category, archiveOnly: true, withEpg: true, offset: 0, limit: REPLAY_CHANNEL_LIMIT })
      .then((p) => setChannels((p?.items ?? []) as LiveChannel[]), () => setChannels([]));
  }, [playlistId, category]);

  useEffect(() => {
    if (!channel || day === null) return;
    void guideWindows([channel.id], day, day + DAY_SECS).then((w) => setProgrammes((w[channel.id] ?? []).filter((p) => programmeTiming(p, nowSecs()) === 'past')));
  }, [channel?.id, day]);

  if (categories && categories.length === 0) {
    return (
      <section className="tv-replay" data-screen="tv-replay" ref={ref}>
        <p className="tv-muted">{translate('Aucune chaîne de cette liste ne propose le replay.')}</p>
      </section>
    );
  }
  const days = channel ? replayDays(archiveDays(channel), nowSecs()) : [];
  return (
    <section className="tv-replay" data-screen="tv-replay" ref={ref}>
      <div className="tv-col" data-nav-col>
        {(categories ?? []).map((c) => (
          <button key={c.categoryId} type="button" className={`tv-row${c.categoryId === category ? ' selected' : ''}`} onClick={() => setCategory(c.categoryId)}>
            {c.name}
          </button>
        ))}
      </div>
      <div className="tv-col" data-nav-col>
        {channels.map((c) => (
          <button
            key={c.id}
            type="button"
            className={`tv-row${c.id === channel?.id ? ' selected' : ''}`}
            onClick={() => {
              setChannel(c);
              setDay(null);
              setProgrammes([]);
            }}
          >
            {c.name}
          </button>
        ))}
      </div>
      <div className="tv-col" data-nav-col>
        {days.map((d) => (
          <button key={d} type="button" className={`tv-row${d === day ? ' selected' : ''}`} onClick={() => setDay(d)}>
            {new Date(d * 1000).toLocaleDateString(currentLocale(), { weekday: 'long', day: 'numeric', month: 'long' })}
          </button>
        ))}
      </div>
      <div className="tv-col wide" data-nav-col>
        {programmes.map((p) => (
          <button key={p.start} type="button" className="tv-row" onClick={() => channel && void openProgramme(channel, p)}>
            <span className="tv-num">{formatClock(p.start)}</span>
            <span>{p.title}</span>
          </button>
        ))}
      </div>
    </section>
  );
}

// Beside the player: the programme on air and what follows today.
import { Bell, CircleDot, Info } from 'lucide-react';
import { useEffect, useState } from 'react';
import { api, errorText, type EpgProgramme } from '../../api';
import { formatClock, qualityTags, nowSecs } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { store } from '../../store/store';
import { recordNow } from '../player/PlayerBox';
import { onGuideChange } from './guideChanges';


export function NowPanel({ onFavorite }: { onFavorite: () => void }) {
  const playing = useAppStore((s) => s.playing);
  const badges = useAppStore((s) => (s.settings as { qualityBadges?: boolean } | null)?.qualityBadges !== false);
  const [programmes, setProgrammes] = useState<EpgProgramme[]>([]);
  const [now, setNow] = useState(nowSecs());
  const [details, setDetails] = useState(false);
  const channelId = playing?.channel?.id ?? null;

  useEffect(() => {
    const timer = setInterval(() => setNow(nowSecs()), 20_000);
    return () => clearInterval(timer);
  }, []);

  useEffect(() => {
    if (!channelId) {
      setProgrammes([]);
      return;
    }
    let current = true;
    const load = async () => {
      const t = nowSecs();
      let list: EpgProgramme[] = [];
      try {
        list = (await api.getEpgWindow([channelId], t - 6 * 3600, t + 24 * 3600))[channelId] ?? [];
        if (!list.length) list = await api.xtreamShortEpg(channelId);
      } catch {
        list = [];
      }
      if (current) setProgrammes(list);
    };
    void load();
    const stop = onGuideChange(() => void load());
    return () => {
      current = false;
      stop();
    };
  }, [channelId]);

  if (!playing) {
    return (
      <aside className="now-panel">
        <h3>Programme</h3>
        <p className="muted">Les informations du programme en cours apparaîtront ici.</p>
      </aside>
    );
  }
  const channel = playing.channel;
  const shownName = channel ? qualityTags(String(channel.name ?? ''), badges) : { name: playing.title, tags: [] as string[] };
  const kindText = channel ? String((channel as { groupName?: string }).groupName ?? '') : playing.kind === 'movie' ? 'Film' : playing.kind === 'episode' ? 'Série' : 'Enregistrement';
  const onAir = programmes.find((p) => p.start <= now && now < p.stop) ?? null;
  const next = programmes.filter((p) => p.start > now).slice(0, 8);
  const s = store.getState();
  const catchup = playing.kind === 'catchup' ? (playing.program as unknown as EpgProgramme | undefined) : undefined;

  return (
    <aside className="now-panel" data-testid="now-panel">
      <div className="now-head">
        {playing.logo ? <img src={playing.logo} alt="" /> : <span className="logo-box" />}
        <div>
          <strong>
            {shownName.name}
            {shownName.tags.map((t) => (
              <em key={t} className="badge">
                {t}
              </em>
            ))}
          </strong>
          <small>{kindText}</small>
        </div>
        {channel && (
          <button className={`star${channel.favorite ? ' on' : ''}`} title="Favori" onClick={onFavorite}>
            {channel.favorite ? '★' : '☆'}
          </button>
        )}
      </div>
      <h4>Programme</h4>
      {catchup ? (
        <div>
          <strong>{catchup.title}</strong>
          <p>
            Rattrapage · {formatClock(catchup.start)} – {formatClock(catchup.stop)}
          </p>
        </div>
      ) : onAir ? (
        <div className="on-air">
          <strong>{onAir.title}</strong>{' '}
          <button title="Infos du programme (I)" onClick={() => setDetails(!details)}>
            <Info size={14} />
          </button>
          <p>
            {formatClock(onAir.start)} – {formatClock(onAir.stop)}
            {onAir.category ? ` · ${onAir.category}` : ''}
            {onAir.subtitle ? ` · ${onAir.subtitle}` : ''}
          </p>
          <div className="progress">
            <span style={{ width: `${Math.min(100, ((now - onAir.start) / Math.max(1, onAir.stop - onAir.start)) * 100)}%` }} />
          </div>
          {(details || !next.length) && onAir.description && <p className="description">{onAir.description}</p>}
          {channel && (
            <button
              className="btn"
              onClick={() =>
                api.recordNow(channel.id, Math.max(60, onAir.stop - nowSecs() + 120), onAir.title).then(
                  () => {
                    s.toast('Enregistrement démarré', onAir.title, 'success');
                    void s.reloadRecordings();
                  },
                  (e) => s.toast('Enregistrement', errorText(e), 'error'),
                )
              }
            >
              Enregistrer
            </button>
          )}
        </div>
      ) : channel ? (
        <div>
          <strong>LIVE: {playing.title}</strong>
          <p className="muted">Informations du programme indisponibles</p>
          <div className="progress" />
        </div>
      ) : (
        <strong>{playing.title}</strong>
      )}
      {channel && (
        <>
          <h4>À suivre aujourd'hui · {shownName.name}</h4>
          {next.length === 0 ? (
            <p className="muted">Pas de programme à venir</p>
          ) : (
            <ul className="next-list">
              {next.map((p) => (
                <li key={`${p.start}-${p.title}`} title={p.description ?? ''}>
                  <span className="time">{formatClock(p.start)}</span>
                  <span className="title">{p.title}</span>
                  <button
                    title="Me rappeler"
                    onClick={() =>
                      api.addReminder(channel.id, p.title, p.start, p.stop).then(() => {
                        s.toast('Rappel ajouté', `${p.title} · ${formatClock(p.start)}`, 'success');
                        void s.reloadReminders();
                      }, () => {})
                    }
                  >
                    <Bell size={14} />
                  </button>
                  <button
                    title="Programmer l'enregistrement"
                    onClick={() =>
                      api.scheduleRecording(channel.id, p.title, p.start, p.stop).then(() => {
                        s.toast('Enregistrement programmé', `${p.title} · ${formatClock(p.start)}`, 'success');
                        void s.reloadRecordings();
                      }, () => {})
                    }
                  >
                    <CircleDot size={14} />
                  </button>
                </li>
              ))}
            </ul>
          )}
        </>
      )}
    </aside>
  );
}

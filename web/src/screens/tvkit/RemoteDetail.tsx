// The detail of a film or series on the remote layouts: picture, facts,
// plot, play or resume, favourite, the episode picker, the cast with photos
// (each opens the actor screen), the YouTube videos and the trailer playing
// in the background.
import { useEffect, useMemo, useRef, useState } from 'react';
import { ArrowLeft, Heart, Play, User } from 'lucide-react';
import { api, type Episode } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { formatDuration } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { episodeDisplayTitle, episodePercent, episodeStateText, isResumable, nextEpisode, seasonsOf } from '../detail/episodes';
import { TMDB_IMAGE_BASE, titleFacts } from '../detail/titleFacts';
import { useTitleDetail } from '../detail/useTitleDetail';
import { ActorScreen } from './ActorScreen';
import { ResumeQuestion, resumeOffer } from './ResumeQuestion';
import { toggleFavorite } from './favorites';
import { castOf, remoteTmdbLookup, trailerEmbedUrl, youtubeVideos, type CastMember } from './tmdbLookup';

export const TRAILER_DELAY_MS = 3000;
export const EPISODE_PAGE = 4;

function hasTmdbKey(settings: unknown): boolean {
  const key = (settings as { metadata?: { tmdbApiKey?: unknown } } | null)?.metadata?.tmdbApiKey;
  return typeof key === 'string' && key.trim() !== '';
}

// The trailer frame: YouTube's privacy-enhanced player, sandboxed so that it
// can never reach the page; only for a well-formed video key.
export function TrailerFrame({ videoKey }: { videoKey: string }) {
  const src = trailerEmbedUrl(videoKey);
  if (!src) return null;
  return (
    <iframe
      className="remote-trailer"
      title="trailer"
      src={src}
      sandbox="allow-scripts allow-same-origin allow-presentation"
      referrerPolicy="strict-origin-when-cross-origin"
      allow="autoplay; encrypted-media"
      tabIndex={-1}
    />
  );
}

export function RemoteDetail({ kind, id, onBack, askResume = false }: { kind: 'movie' | 'series'; id: string; onBack: () => void; askResume?: boolean }) {
  useLanguage();
  const d = useTitleDetail(kind, id);
  const ref = useRef<HTMLElement>(null);
  const keyed = useAppStore((s) => hasTmdbKey(s.settings));
  const [tmdb, setTmdb] = useState<Record<string, unknown> | null>(null);
  const [actor, setActor] = useState<CastMember | null>(null);
  const [trailerOn, setTrailerOn] = useState(false);
  const [question, setQuestion] = useState<number | null>(null);
  const record = kind === 'movie' ? d.movie : d.series;

  useEffect(() => {
    if (!keyed || !record || record.id !== id) return;
    let gone = false;
    const original = (d.extra as Record<string, unknown> | null)?.original_name;
    void remoteTmdbLookup(kind, record, typeof original === 'string' ? original : null).then((t) => !gone && setTmdb(t));
    return () => {
      gone = true;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [keyed, record?.id, kind]);

  const videos = useMemo(() => youtubeVideos(tmdb), [tmdb]);
  const trailer = videos.find((v) => v.type === 'Trailer') ?? videos[0] ?? null;
  useEffect(() => {
    setTrailerOn(false);
    if (!trailer) return;
    const t = setTimeout(() => setTrailerOn(true), TRAILER_DELAY_MS);
    return () => clearTimeout(t);
  }, [trailer?.key]);

  const facts = titleFacts(kind, record, d.extra, tmdb);
  const cast = castOf(tmdb, TMDB_IMAGE_BASE);
  const seasonEpisodes = d.episodes.filter((e) => e.season === d.season);
  const suggested = nextEpisode(d.episodes);

  remoteFocusNavigation(() => ref.current, !actor, `${d.loading}:${d.season}`);
  useKeyHandler(
    (key, _e) => {
      if (key === 'Back') {
        onBack();
        return true;
      }
      const el = document.activeElement as HTMLElement | null;
      const epId = el?.dataset.episodeId;
      if (epId && (key === 'ChannelUp' || key === 'ChannelDown')) {
        const rows = [...(ref.current?.querySelectorAll<HTMLElement>('[data-episode-id]') ?? [])];
        const at = rows.findIndex((r) => r.dataset.episodeId === epId);
        rows[Math.max(0, Math.min(rows.length - 1, at + (key === 'ChannelUp' ? -EPISODE_PAGE : EPISODE_PAGE)))]?.focus();
        return true;
      }
      if (epId && key === 'Menu') {
        const ep = d.episodes.find((e) => e.id === epId);
        if (ep) void api.setWatched('episode', ep.id, !ep.finished).then(() => d.reload(false));
        return true;
      }
      return false;
    },
    !actor,
  );

  const playMovie = async (start: number | null = null) => {
    if (!d.movie) return;
    await player.playVod('movie', d.movie.id, d.movie.name, d.movie.poster, start);
    await player.setFullscreen(true);
  };
  // The touch layout asks before resuming a film left in the middle.
  const startMovie = async () => {
    if (!d.movie) return;
    const at = askResume ? resumeOffer(await api.getProgress('movie', d.movie.id).catch(() => null)) : null;
    if (at === null) await playMovie(askResume ? 0 : null);
    else setQuestion(at);
  };
  const playEpisode = async (e: Episode) => {
    await player.playVod('episode', e.id, `${d.series?.name ?? ''} · S${e.season}E${e.episode}`, e.still ?? d.series?.cover ?? null);
    await player.setFullscreen(true);
  };
  const favorite = async () => {
    if (!record) return;
    const f = await toggleFavorite(kind, record.id, record.name);
    if (f !== null) {
      d.setFavorite(f);
      emitPageEvent(PAGE_EVENTS.favorites, { kind, id: record.id, favorite: f });
    }
  };

  if (actor) return <ActorScreen actor={actor} onBack={() => setActor(null)} />;

  const movieResumable = d.movie ? isResumable(d.movie) : false;
  return (
    <section className="remote-detail" data-screen="remote-detail" ref={ref}>
      {question !== null && d.movie && (
        <ResumeQuestion
          name={d.movie.name}
          onAnswer={(yes) => {
            const at = question;
            setQuestion(null);
            void playMovie(yes ? at : 0);
          }}
        />
      )}
      {facts.backdrops[0] && <img className="remote-detail-backdrop" src={facts.backdrops[0]} alt="" />}
      {trailerOn && trailer && <TrailerFrame videoKey={trailer.key} />}
      <div className="remote-detail-body">
        <button type="button" className="remote-btn back" onClick={onBack} aria-label={translate('Retour')}>
          <ArrowLeft size={20} /> {translate('Retour')}
        </button>
        <div className="remote-detail-main">
          {facts.posters[0] && <img className="remote-detail-poster" src={facts.posters[0]} alt="" />}
          <div className="remote-detail-text">
            <h1>{facts.title}</h1>
            <p className="remote-detail-facts">
              {[record?.year, facts.genres, facts.durationSecs ? formatDuration(facts.durationSecs) : null, record?.rating ? `★ ${Number(record.rating).toFixed(1)}` : null].filter(Boolean).join(' · ')}
            </p>
            {d.loading && !record && <p className="tv-muted">{translate('Chargement…')}</p>}
            {d.error && <p className="warn">{d.error}</p>}
            {facts.plot && <p className="remote-detail-plot">{facts.plot}</p>}
            {facts.director && (
              <p>
                <span className="tv-muted">{translate('Réalisation')}</span> {facts.director}
              </p>
            )}
            <div className="remote-detail-actions">
              {kind === 'movie' && d.movie && (
                <button type="button" className="remote-btn primary" data-action="play" onClick={() => void startMovie()}>
                  <Play size={20} /> {movieResumable ? translate('Reprendre') : translate('Lecture')}
                </button>
              )}
              {kind === 'series' && suggested && (
                <button type="button" className="remote-btn primary" data-action="play" onClick={() => void playEpisode(suggested)}>
                  <Play size={20} /> {isResumable(suggested) ? translate('Reprendre') : translate('Lecture')} · S{suggested.season}E{suggested.episode}
                </button>
              )}
              {record && (
                <button type="button" className={`remote-btn${record.favorite ? ' chosen' : ''}`} onClick={() => void favorite()}>
                  <Heart size={20} /> {record.favorite ? translate('Retirer des favoris') : translate('Ajouter aux favoris')}
                </button>
              )}
            </div>
          </div>
        </div>
        {kind === 'series' && d.episodes.length > 0 && (
          <div className="remote-episodes">
            <div className="remote-seasons" data-nav-col>
              {seasonsOf(d.episodes).map((s) => (
                <button key={s} type="button" className={`tv-row${s === d.season ? ' selected' : ''}`} onClick={() => d.setSeason(s)}>
                  {translateWith('Saison {n}', { n: s })}
                </button>
              ))}
            </div>
            <div className="remote-episode-list" data-nav-list>
              {seasonEpisodes.map((e) => (
                <button key={e.id} type="button" className="tv-row episode" data-episode-id={e.id} onClick={() => void playEpisode(e)}>
                  <b>{e.episode}</b>
                  <span>{episodeDisplayTitle(e, d.series?.name)}</span>
                  {episodeStateText(e) && <small>{episodeStateText(e)}</small>}
                  <i className="tv-progress">
                    <b style={{ width: `${episodePercent(e)}%` }} />
                  </i>
                </button>
              ))}
            </div>
          </div>
        )}
        {cast.length > 0 && (
          <div className="remote-cast">
            <h3>{translate('Distribution')}</h3>
            <div className="remote-cast-row">
              {cast.map((c) => (
                <button key={`${c.id}:${c.name}`} type="button" className="remote-cast-card" onClick={() => setActor(c)}>
                  {c.photo ? <img src={c.photo} alt="" loading="lazy" /> : <User size={40} />}
                  <strong>{c.name}</strong>
                  <small>{c.character}</small>
                </button>
              ))}
            </div>
          </div>
        )}
        {videos.length > 0 && (
          <div className="remote-videos">
            <h3>{translate('Vidéos')}</h3>
            <ul>
              {videos.map((v) => (
                <li key={v.key}>{v.name || v.type}</li>
              ))}
            </ul>
          </div>
        )}
        {keyed && <p className="remote-tmdb-note">{translate("Ce produit utilise l'API TMDb mais n'est pas approuvé ni certifié par TMDb.")}</p>}
      </div>
    </section>
  );
}

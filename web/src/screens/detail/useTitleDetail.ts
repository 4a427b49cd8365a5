// The title detail's data: the film, or the series with its episodes, the
// provider's extra facts and, with a TMDB key, TMDB's details.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, errorText, type Episode, type Movie, type Series, type VodExtra } from '../../api';
import { useAppStore } from '../../store/hooks';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';
import { initialSeason } from './episodes';
import type { TmdbDetails } from './titleFacts';

export interface TitleDetailData {
  movie: Movie | null;
  series: Series | null;
  episodes: Episode[];
  extra: VodExtra | null;
  tmdb: TmdbDetails | null;
  loading: boolean;
  error: string | null;
  season: number | null;
  setSeason(season: number): void;
  reload(force?: boolean): Promise<void>;
  setFavorite(favorite: boolean): void;
}

function tmdbKeyOf(settings: unknown): string {
  const metadata = (settings as { metadata?: { tmdbApiKey?: unknown } } | null)?.metadata;
  return typeof metadata?.tmdbApiKey === 'string' ? metadata.tmdbApiKey.trim() : '';
}

export function useTitleDetail(kind: 'movie' | 'series', id: string): TitleDetailData {
  const [movie, setMovie] = useState<Movie | null>(null);
  const [series, setSeries] = useState<Series | null>(null);
  const [episodes, setEpisodes] = useState<Episode[]>([]);
  const [extra, setExtra] = useState<VodExtra | null>(null);
  const [tmdb, setTmdb] = useState<TmdbDetails | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [season, setSeason] = useState<number | null>(null);
  const seasonRef = useRef<number | null>(null);
  seasonRef.current = season;
  const hasKey = useAppStore((s) => tmdbKeyOf(s.settings) !== '');
  // Answers for a title the view no longer shows are dropped.
  const target = useRef(`${kind}:${id}`);
  target.current = `${kind}:${id}`;

  const reload = useCallback(
    async (force = false) => {
      const key = `${kind}:${id}`;
      const still = () => target.current === key;
      setLoading(true);
      setError(null);
      try {
        if (kind === 'movie') {
          const m = await api.getMovie(id, true);
          if (!still()) return;
          setMovie(m);
          const x = await api.getVodExtra('movie', id).catch(() => null);
          if (still()) setExtra(x);
        } else {
          const [s, eps] = await api.getSeriesDetail(id, force);
          if (!still()) return;
          const list = Array.isArray(eps) ? eps : [];
          setSeries(s);
          setEpisodes(list);
          const x = await api.getVodExtra('series', id).catch(() => null);
          if (!still()) return;
          setExtra(x);
          if (list.length > 0 && seasonRef.current === null) setSeason(initialSeason(list));
        }
      } catch (e) {
        if (still()) setError(errorText(e));
      } finally {
        if (still()) setLoading(false);
      }
    },
    [kind, id],
  );

  // A new title starts from nothing.
  useEffect(() => {
    setMovie(null);
    setSeries(null);
    setEpisodes([]);
    setExtra(null);
    setTmdb(null);
    setSeason(null);
    seasonRef.current = null;
    void reload(false);
  }, [reload]);

  useEffect(() => {
    const again = () => void reload(false);
    const stops = [onPageEvent(PAGE_EVENTS.ended, again), onPageEvent(PAGE_EVENTS.progress, again)];
    return () => stops.forEach((stop) => stop());
  }, [reload]);

  // TMDB's details, once per title while a key is set.
  const record = kind === 'movie' ? movie : series;
  const ready = record !== null && record.id === id;
  useEffect(() => {
    if (!ready || !hasKey || !record) return;
    let gone = false;
    const tmdbKind = kind === 'movie' ? 'movie' : 'tv';
    (async () => {
      let tmdbId = (record.tmdbId ?? '').trim();
      if (!tmdbId) {
        const found = (await api.tmdbSearch(tmdbKind, record.name, record.year ?? null)) as { results?: { id?: unknown }[] } | null;
        const first = found?.results?.[0]?.id;
        tmdbId = first === undefined || first === null ? '' : String(first);
      }
      if (!tmdbId || gone) return;
      const details = await api.tmdbDetails(tmdbKind, tmdbId);
      if (!gone && details && typeof details === 'object') setTmdb(details as TmdbDetails);
    })().catch(() => {});
    return () => {
      gone = true;
    };
    // Only the title and the key's presence start it again, not each reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [ready, hasKey, kind, id]);

  const setFavorite = useCallback(
    (favorite: boolean) => {
      if (kind === 'movie') setMovie((m) => (m ? { ...m, favorite } : m));
      else setSeries((s) => (s ? { ...s, favorite } : s));
    },
    [kind],
  );

  return { movie, series, episodes, extra, tmdb, loading, error, season, setSeason, reload, setFavorite };
}

// The touch layout's search page: titles and channels of the current
// playlist, or the films and series of an actor.
import { useEffect, useRef, useState } from 'react';
import { api, type LiveChannel, type SearchHit } from '../../api';
import { translate, translateWith, useLanguage } from '../../i18n';
import { player } from '../../player';
import { useAppStore } from '../../store/hooks';
import { PosterCard } from '../tvkit/PosterCard';

export const SEARCH_DELAY_MS = 250;
export const TITLE_LIMIT = 200;
export const ACTOR_LIMIT = 300;
export const CHANNEL_CHIPS = 30;

export function hitLabel(hit: Pick<SearchHit, 'name' | 'extra'>): string {
  return hit.extra && !hit.name.includes(hit.extra) ? `${hit.name} (${hit.extra})` : hit.name;
}

export interface MobileSearchProps {
  initialQuery: string;
  mode: 'title' | 'actor';
  personId?: number | null;
  open: (kind: 'movie' | 'series', id: string) => void;
}

export function MobileSearch({ initialQuery, mode, personId, open }: MobileSearchProps) {
  useLanguage();
  const playlistId = useAppStore((s) => s.playlistId);
  const [query, setQuery] = useState(initialQuery);
  const [hits, setHits] = useState<SearchHit[] | null>(null);
  const latest = useRef(query);
  latest.current = query;

  useEffect(() => {
    const q = query.trim();
    setHits(null);
    if (q.length < 2) return;
    const t = setTimeout(() => {
      const asked = query;
      const request =
        mode === 'actor'
          ? api.searchByCast(q, query === initialQuery ? (personId ?? null) : null, playlistId, ACTOR_LIMIT)
          : api.globalSearch(q, playlistId, TITLE_LIMIT);
      // A reply that arrives after the query changed again is dropped.
      void request.then(
        (r) => latest.current === asked && setHits(Array.isArray(r) ? r : []),
        () => latest.current === asked && setHits([]),
      );
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [query, mode, playlistId]);

  const channels = (hits ?? []).filter((h) => h.kind === 'live').slice(0, CHANNEL_CHIPS);
  const titles = (hits ?? []).filter((h) => h.kind === 'movie' || h.kind === 'series');
  const playChannel = async (id: string) => {
    const c = (await api.getChannel(id).catch(() => null)) as LiveChannel | null;
    if (!c) return;
    await player.playChannel(c);
    await player.setFullscreen(true);
  };
  const q = query.trim();
  return (
    <section className="mobile-search" data-screen="mobile-search">
      <input
        className="mobile-search-input"
        type="search"
        value={query}
        autoFocus
        onChange={(e) => setQuery(e.target.value)}
        placeholder={mode === 'actor' ? translate("Nom d'un acteur ou d'une actrice") : translate('Titre de film, de série ou nom de chaîne')}
      />
      {q.length < 2 && (
        <p className="tv-muted">{mode === 'actor' ? translate("Tapez le nom d'un acteur : tous ses films et séries de la liste s'affichent.") : translate('Tapez au moins deux lettres.')}</p>
      )}
      {q.length >= 2 && hits && hits.length === 0 && (
        <p className="tv-muted">
          {mode === 'actor'
            ? translateWith("Rien trouvé avec « {name} ». Les films n'indiquent leur distribution qu'une fois leur fiche ouverte ; les séries sont complètes.", { name: q })
            : translateWith('Rien trouvé pour « {name} ».', { name: q })}
        </p>
      )}
      {channels.length > 0 && (
        <div className="mobile-chips">
          {channels.map((h) => (
            <button key={h.itemId} type="button" className="tv-chip" onClick={() => void playChannel(h.itemId)}>
              {h.name}
            </button>
          ))}
        </div>
      )}
      <div className="mobile-grid">
        {titles.map((h) => (
          <PosterCard key={`${h.kind}:${h.itemId}`} name={hitLabel(h)} image={h.image} onClick={() => open(h.kind as 'movie' | 'series', h.itemId)} />
        ))}
      </div>
    </section>
  );
}

// Films or series on the television layout: sections, a poster grid paged
// by 60 and the sort; a card opens the remote detail.
import { useEffect, useRef, useState } from 'react';
import { ArrowDownUp } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { player } from '../../player';
import { toggleFavorite } from '../tvkit/favorites';
import { PosterCard } from '../tvkit/PosterCard';
import { RemoteDetail } from '../tvkit/RemoteDetail';
import { REMOTE_SORTS, useRemoteVod, type RemoteCard, type RemoteVodKind } from '../tvkit/useRemoteVod';

export const PAGE_AHEAD_ROWS = 3;

function columnsOf(grid: HTMLElement | null): number {
  const cards = grid ? [...grid.querySelectorAll<HTMLElement>('.tv-card')] : [];
  if (cards.length === 0) return 1;
  const top = cards[0].offsetTop;
  return Math.max(1, cards.filter((c) => c.offsetTop === top).length);
}

export interface TvVodProps {
  kind: RemoteVodKind;
  // the set-top box: the chips that open the search by title or by actor
  onSearch?: (mode: 'title' | 'actor') => void;
  // whose labels the sort button shows
  sortLabels?: 'tv' | 'box';
}

export function TvVod({ kind, onSearch, sortLabels = 'tv' }: TvVodProps) {
  useLanguage();
  const v = useRemoteVod(kind);
  const [detail, setDetail] = useState<RemoteCard | null>(null);
  const gridRef = useRef<HTMLDivElement>(null);
  const lastFocus = useRef<string | null>(null);

  const open = async (card: RemoteCard) => {
    if (card.kind === 'episode' || (v.section?.kind === 'continue' && card.kind === 'movie')) {
      await player.playVod(card.kind === 'episode' ? 'episode' : 'movie', card.id, card.name, card.image, card.positionSecs ?? null);
      await player.setFullscreen(true);
      return;
    }
    lastFocus.current = card.id;
    setDetail(card);
  };

  // Once the first cards are there, the focus goes to the first one unless
  // the user is already in the sections or the grid, or on the sort button
  // they just pressed (a new sort reloads the cards).
  const hasCards = v.cards.length > 0;
  const sortPressed = useRef(false);
  useEffect(() => {
    const el = document.activeElement as HTMLElement | null;
    if (!hasCards || detail || el?.dataset.cardId !== undefined || el?.dataset.sectionIndex !== undefined) return;
    if (sortPressed.current && el?.dataset.action === 'sort') return;
    gridRef.current?.querySelector<HTMLElement>('.tv-card')?.focus({ preventScroll: true });
  }, [hasCards, detail]);

  // Back from the detail puts the focus back on its card.
  useEffect(() => {
    if (detail || !lastFocus.current) return;
    gridRef.current?.querySelector<HTMLElement>(`[data-card-id="${CSS.escape(lastFocus.current)}"]`)?.focus();
  }, [detail]);

  useKeyHandler(
    (key) => {
      const el = document.activeElement as HTMLElement | null;
      const id = el?.dataset.cardId;
      if (key === 'ArrowRight' && el?.dataset.sectionIndex !== undefined) {
        const first = gridRef.current?.querySelector<HTMLElement>('.tv-card');
        if (!first) return false;
        first.focus();
        return true;
      }
      if (key === 'ArrowLeft' && id && el && el.offsetLeft === gridRef.current?.querySelector<HTMLElement>('.tv-card')?.offsetLeft) {
        document.querySelector<HTMLElement>(`.tv-vod [data-section-index="${v.selected}"]`)?.focus();
        return true;
      }
      if (key === 'Menu' && id) {
        const card = v.cards.find((c) => c.id === id);
        if (card && card.kind !== 'episode') void toggleFavorite(card.kind, card.id, card.name).then((f) => f !== null && v.setFavorite(card.id, f));
        return true;
      }
      return false;
    },
    !detail,
  );

  if (detail && detail.kind !== 'episode') {
    return <RemoteDetail kind={detail.kind} id={detail.id} onBack={() => setDetail(null)} />;
  }

  const sort = REMOTE_SORTS.find((s) => s.value === v.sort);
  const sortLabel = (sortLabels === 'box' ? sort?.boxLabel : sort?.label) ?? '';
  return (
    <section className="tv-vod" data-screen={kind === 'movie' ? 'tv-movies' : 'tv-series'}>
      <div className="tv-col tv-sections" data-nav-col>
        {v.sections.map((s, i) => (
          <button key={s.key} type="button" className={`tv-row${i === v.selected ? ' selected' : ''}`} data-section-index={i} onClick={() => v.setSelected(i)}>
            {s.name}
          </button>
        ))}
      </div>
      <div className="tv-vod-main">
        <header className="tv-vod-head">
          <h2>{v.section?.name}</h2>
          {onSearch && (
            <span className="tv-vod-chips">
              <button type="button" className="tv-chip" onClick={() => onSearch('title')}>
                {translate('Rechercher')}
              </button>
              <button type="button" className="tv-chip" onClick={() => onSearch('actor')}>
                {translate('Acteur')}
              </button>
            </span>
          )}
          {v.section?.kind !== 'continue' && (
            <button
              type="button"
              className="remote-btn"
              data-action="sort"
              onClick={() => {
                sortPressed.current = true;
                v.cycleSort();
              }}
              onBlur={() => (sortPressed.current = false)}
            >
              <ArrowDownUp size={18} /> {translate(sortLabel)}
            </button>
          )}
        </header>
        {v.cards.length === 0 && !v.loading && <p className="tv-muted">{translate('Rien à afficher ici.')}</p>}
        <div className="tv-grid" ref={gridRef}>
          {v.cards.map((c, i) => (
            <PosterCard
              key={`${c.kind}:${c.id}`}
              name={c.name}
              image={c.image}
              favorite={c.favorite}
              progress={c.progress}
              finished={c.finished}
              data-card-id={c.id}
              onFocus={() => {
                if (i >= v.cards.length - PAGE_AHEAD_ROWS * columnsOf(gridRef.current)) v.more();
              }}
              onClick={() => void open(c)}
            />
          ))}
        </div>
      </div>
    </section>
  );
}

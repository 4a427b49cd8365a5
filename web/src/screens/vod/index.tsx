// Films and series screens: a header, a sort choice, a search box and a grid
// of poster cards that loads page after page as the user scrolls. The title
// detail is drawn over it, and a playing film or episode over both.
import { useCallback, useEffect, useRef } from 'react';
import type { ContinueWatchingItem } from '../../api';
import { player } from '../../player';
import { classNames } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { store } from '../../store/store';
import { TitleDetail } from '../detail';
import { PlayerBox } from '../player/PlayerBox';
import { useVodList, type VodCard } from './useVodList';
import { ContinueCard, PosterCard } from './VodCards';
import { VodGrid, type GridHandle } from './VodGrid';
import { headerCount, headerTitle, PAGE_AHEAD_PX, SORTS, type VodKind } from './vodRules';

const noChannels: never[] = [];
const cardKey = (card: VodCard) => card.id;
const continueKey = (item: ContinueWatchingItem) => `${item.kind}:${item.itemId}`;
const noSelect = () => {};

export function VodScreen({ kind }: { kind: VodKind }) {
  const s = useAppStoreShallow((st) => ({
    playlistId: st.playlistId,
    section: kind === 'movie' ? st.movieSection : st.seriesSection,
    detail: st.detail,
    playing: st.playing,
  }));
  const list = useVodList(kind, s.playlistId, s.section);
  const grid = useRef<GridHandle>(null);
  const detail = s.detail && (s.detail.kind === 'movie' || s.detail.kind === 'series') && typeof s.detail.id === 'string' ? s.detail : null;
  const playingVod = s.playing && (s.playing.kind === 'movie' || s.playing.kind === 'episode') ? s.playing : null;
  const isContinue = s.section.kind === 'continue';
  const withTools = !isContinue && s.section.kind !== 'trakt';

  // Back to the top whenever the first page is asked again.
  useEffect(() => grid.current?.toTop(), [list.generation]);

  const { loadMore } = list;
  const onScroll = useCallback(
    (el: HTMLDivElement) => {
      if (el.scrollTop + el.clientHeight >= el.scrollHeight - PAGE_AHEAD_PX) loadMore();
    },
    [loadMore],
  );

  const openCard = useCallback((card: VodCard) => store.getState().openDetail({ kind: card.kind, id: card.id }), []);
  const openContinue = useCallback((item: ContinueWatchingItem) => {
    if (item.kind === 'movie') store.getState().openDetail({ kind: 'movie', id: item.itemId });
    else if (item.seriesId) store.getState().openDetail({ kind: 'series', id: item.seriesId });
  }, []);
  const resume = useCallback((item: ContinueWatchingItem) => {
    void player.playVod(item.kind === 'movie' ? 'movie' : 'episode', item.itemId, item.name ?? '', item.image, item.positionSecs);
  }, []);

  const renderCard = useCallback(
    (card: VodCard) => <PosterCard card={card} onOpen={openCard} onFavorite={list.toggleFavorite} />,
    [openCard, list.toggleFavorite],
  );
  const renderContinue = useCallback(
    (item: ContinueWatchingItem) => <ContinueCard item={item} onOpen={openContinue} onResume={resume} />,
    [openContinue, resume],
  );

  const count = isContinue ? list.continueItems.length : list.cards.length;
  const reachedEnd = !isContinue && list.cards.length > 0 && list.cards.length >= list.total;
  const footer = (
    <div className="vod-end">
      {list.loading && <div className="spinner" />}
      {!list.loading && reachedEnd && <span>Fin des résultats</span>}
      {!list.loading && count === 0 && !isContinue && (
        <div className="vod-empty">
          <strong>Aucun contenu</strong>
          <span>Aucune catégorie ne correspond, ou la liste n'a pas encore été chargée.</span>
        </div>
      )}
      {isContinue && count === 0 && (
        <div className="vod-empty">
          <strong>Rien à reprendre</strong>
          <span>Les films et épisodes commencés apparaîtront ici.</span>
        </div>
      )}
    </div>
  );

  return (
    <section className={classNames('content vod-screen', playingVod && 'vod-playing')} data-screen={kind === 'movie' ? 'movies' : 'series'}>
      <div className="vod-main" hidden={!!detail}>
        <header className="vod-head">
          <div className="vod-head-text">
            <h2>{headerTitle(kind, s.section)}</h2>
            <span className="vod-count">{headerCount(kind, s.section, list.total, list.continueItems.length)}</span>
          </div>
          {withTools && (
            <div className="vod-tools">
              <select aria-label="Tri" value={list.sort} onChange={(e) => list.setSort(e.target.value)}>
                {SORTS.map((o) => (
                  <option key={o.value} value={o.value}>
                    {o.label}
                  </option>
                ))}
              </select>
              <input type="search" placeholder="Rechercher" value={list.search} onChange={(e) => list.setSearch(e.target.value)} />
            </div>
          )}
        </header>
        {isContinue ? (
          <VodGrid items={list.continueItems} keyOf={continueKey} renderItem={renderContinue} onScroll={onScroll} footer={footer} ref={grid} />
        ) : (
          <VodGrid items={list.cards} keyOf={cardKey} renderItem={renderCard} onScroll={onScroll} footer={footer} ref={grid} />
        )}
      </div>
      {detail && <TitleDetail kind={detail.kind as VodKind} id={detail.id as string} onClose={() => store.getState().openDetail(null)} />}
      {playingVod && (
        <div className="vod-player">
          <div className="vod-player-head">
            <button className="btn" title="Arrêter la lecture et revenir à la fiche" onClick={() => void player.stop()}>
              Retour
            </button>
            <strong>{playingVod.title}</strong>
          </div>
          <PlayerBox channels={noChannels} onSelect={noSelect} />
        </div>
      )}
    </section>
  );
}

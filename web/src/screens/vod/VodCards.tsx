// The poster cards of the films and series grid, and the cards of the
// continue-watching section.
import { Heart, Star } from 'lucide-react';
import { memo, useState } from 'react';
import type { ContinueWatchingItem } from '../../api';
import { classNames } from '../../store/format';
import type { VodCard } from './useVodList';
import { progressBadge } from './vodRules';

export function Poster({ src, alt }: { src: string | null | undefined; alt: string }) {
  const [failed, setFailed] = useState(false);
  if (!src) return <div className="vod-noposter">Pas d'affiche</div>;
  if (failed) return null;
  return <img src={src} alt={alt} loading="lazy" decoding="async" onError={() => setFailed(true)} />;
}

export function ProgressBar({ pct, done }: { pct: number; done?: boolean }) {
  return (
    <div className={classNames('vod-progress', done && 'done')}>
      <span style={{ width: `${pct}%` }} />
    </div>
  );
}

interface CardProps {
  card: VodCard;
  onOpen(card: VodCard): void;
  onFavorite(card: VodCard): void;
}

export const PosterCard = memo(function PosterCard({ card, onOpen, onFavorite }: CardProps) {
  const image = card.kind === 'movie' ? card.poster : card.cover;
  const badge = card.kind === 'movie' ? progressBadge(card.progress, card.finished) : null;
  return (
    <div className="vod-card" role="button" tabIndex={0} data-id={card.id} onClick={() => onOpen(card)} onKeyDown={(e) => e.key === 'Enter' && onOpen(card)}>
      <div className="vod-poster">
        <Poster src={image} alt="" />
        {typeof card.rating === 'number' && card.rating > 0 && (
          <span className="vod-rating">
            <Star size={11} fill="currentColor" /> {card.rating.toFixed(2)}
          </span>
        )}
        <button
          className={classNames('vod-heart', card.favorite && 'on')}
          title="Favori"
          onClick={(e) => {
            e.stopPropagation();
            onFavorite(card);
          }}
        >
          <Heart size={16} fill={card.favorite ? 'currentColor' : 'none'} />
        </button>
        {badge?.seen && <span className="vod-seen">Vu</span>}
        {badge && badge.pct > 0 && <ProgressBar pct={badge.pct} done={badge.seen} />}
      </div>
      <div className="vod-card-title" title={card.name}>
        {card.name}
      </div>
    </div>
  );
});

interface ContinueProps {
  item: ContinueWatchingItem;
  onOpen(item: ContinueWatchingItem): void;
  onResume(item: ContinueWatchingItem): void;
}

export const ContinueCard = memo(function ContinueCard({ item, onOpen, onResume }: ContinueProps) {
  const pct = Math.min(100, Math.max(0, ((item.positionSecs ?? 0) / Math.max(1, item.durationSecs ?? 0)) * 100));
  return (
    <div className="vod-card" role="button" tabIndex={0} data-id={item.itemId} onClick={() => onOpen(item)}>
      <div className="vod-poster">
        <Poster src={item.image} alt="" />
        <button
          className="vod-resume"
          title="Reprendre"
          onClick={(e) => {
            e.stopPropagation();
            onResume(item);
          }}
        >
          ▶
        </button>
        <ProgressBar pct={pct} />
      </div>
      <div className="vod-card-title" title={item.name ?? ''}>
        {item.name ?? ''}
      </div>
    </div>
  );
});

// A poster card of the remote layouts: the picture (or the title's first
// letter), the favourite mark, the progress bar and the title.
import type { ButtonHTMLAttributes } from 'react';
import { Heart } from 'lucide-react';
import { progressBadge } from '../vod/vodRules';

export interface PosterCardProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  name: string;
  image: string | null | undefined;
  favorite?: boolean;
  progress?: number | null;
  finished?: boolean;
}

export function PosterCard({ name, image, favorite = false, progress = null, finished = false, ...button }: PosterCardProps) {
  const badge = progressBadge(progress, finished);
  return (
    <button type="button" className="tv-card" {...button}>
      <span className="tv-poster">
        {image ? <img src={image} alt="" loading="lazy" /> : <span className="tv-noposter">{name.slice(0, 1)}</span>}
        {favorite && <Heart size={16} className="fav" />}
        {badge.pct > 0 && (
          <i className={`tv-progress${badge.seen ? ' done' : ''}`}>
            <b style={{ width: `${badge.pct}%` }} />
          </i>
        )}
      </span>
      <span className="tv-card-name">{name}</span>
    </button>
  );
}

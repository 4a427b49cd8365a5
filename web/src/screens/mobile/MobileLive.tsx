// The touch layout's live page: the categories, then the channels of the
// one chosen; a channel plays full screen.
import { Heart, Tv } from 'lucide-react';
import type { LiveChannel } from '../../api';
import { translate, useLanguage } from '../../i18n';
import { player } from '../../player';
import { formatClock } from '../../store/format';
import { liveListStore } from '../tvkit/liveListStore';
import { useLiveList } from '../tvkit/useLiveList';

export function MobileLive() {
  useLanguage();
  const list = useLiveList();
  const play = async (c: LiveChannel) => {
    await player.playChannel(c);
    await player.setFullscreen(true);
  };
  return (
    <section className="mobile-live" data-screen="mobile-live">
      <div className="mobile-chips" role="tablist">
        {list.sections.map((s, i) => (
          <button key={s.key} type="button" role="tab" aria-selected={i === (list.selected < 0 ? 1 : list.selected)} className={`tv-chip${i === (list.selected < 0 ? 1 : list.selected) ? ' chosen' : ''}`} onClick={() => void liveListStore.select(i)}>
            {s.name}
            {s.count !== null && <small> {s.count}</small>}
          </button>
        ))}
      </div>
      <p className="tv-muted">{translate('Touchez une chaîne')}</p>
      <div className="mobile-channel-list">
        {list.channels.map((c, i) => {
          const now = c.now as { title?: string; start?: number } | undefined;
          return (
            <button key={c.id} type="button" className="mobile-channel" data-channel-id={c.id} onClick={() => void play(c)}>
              <span className="tv-num">{c.channelNumber != null ? String(c.channelNumber) : i + 1}</span>
              {c.logo ? <img src={String(c.logo)} alt="" /> : <Tv size={26} />}
              <span className="mobile-channel-text">
                <strong>{c.name}</strong>
                {now?.title && (
                  <small>
                    {now.start ? `${formatClock(now.start)} · ` : ''}
                    {now.title}
                  </small>
                )}
              </span>
              {Boolean(c.favorite) && <Heart size={16} className="fav" />}
            </button>
          );
        })}
      </div>
    </section>
  );
}

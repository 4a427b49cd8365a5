// Films or series on the touch layout: category chips, a poster grid that
// loads more at its end.
import { useEffect, useRef } from 'react';
import { translate, useLanguage } from '../../i18n';
import { player } from '../../player';
import { PosterCard } from '../tvkit/PosterCard';
import { REMOTE_SORTS, useRemoteVod, type RemoteCard, type RemoteVodKind } from '../tvkit/useRemoteVod';

export function MobileVod({ kind, open }: { kind: RemoteVodKind; open: (card: RemoteCard) => void }) {
  useLanguage();
  const v = useRemoteVod(kind);
  const end = useRef<HTMLDivElement>(null);
  const more = useRef(v.more);
  more.current = v.more;
  useEffect(() => {
    const el = end.current;
    if (!el || typeof IntersectionObserver === 'undefined') return;
    const io = new IntersectionObserver((entries) => entries.some((e) => e.isIntersecting) && more.current());
    io.observe(el);
    return () => io.disconnect();
  }, []);
  const choose = async (c: RemoteCard) => {
    if (c.kind === 'episode' || v.section?.kind === 'continue') {
      await player.playVod(c.kind === 'episode' ? 'episode' : 'movie', c.id, c.name, c.image, c.positionSecs ?? null);
      await player.setFullscreen(true);
    } else open(c);
  };
  return (
    <section className="mobile-vod" data-screen={kind === 'movie' ? 'mobile-movies' : 'mobile-series'}>
      <div className="mobile-chips">
        {v.sections.map((s, i) => (
          <button key={s.key} type="button" className={`tv-chip${i === v.selected ? ' chosen' : ''}`} onClick={() => v.setSelected(i)}>
            {s.name}
          </button>
        ))}
        <button type="button" className="tv-chip sort" onClick={v.cycleSort}>
          {translate(REMOTE_SORTS.find((x) => x.value === v.sort)?.label ?? '')}
        </button>
      </div>
      {v.cards.length === 0 && !v.loading && <p className="tv-muted">{translate('Rien à afficher ici.')}</p>}
      <div className="mobile-grid">
        {v.cards.map((c) => (
          <PosterCard key={`${c.kind}:${c.id}`} name={c.name} image={c.image} progress={c.progress} finished={c.finished} data-card-id={c.id} onClick={() => void choose(c)} />
        ))}
        <div ref={end} />
      </div>
    </section>
  );
}

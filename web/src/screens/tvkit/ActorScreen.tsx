// The films and series of the current playlist in which an actor plays;
// a title opens its detail.
import { useEffect, useRef, useState } from 'react';
import { ArrowLeft } from 'lucide-react';
import { api, errorText, type SearchHit } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { useAppStore } from '../../store/hooks';
import { PosterCard } from './PosterCard';
import { RemoteDetail } from './RemoteDetail';
import type { CastMember } from './tmdbLookup';

export const ACTOR_LIMIT = 300;

interface Hit {
  kind: string;
  id: string;
  name: string;
  image?: string | null;
}

export function hitsOf(reply: readonly SearchHit[] | null | undefined): Hit[] {
  return (Array.isArray(reply) ? reply : [])
    .filter((h) => (h.kind === 'movie' || h.kind === 'series') && h.itemId)
    .map((h) => ({ kind: h.kind, id: h.itemId, name: h.name, image: h.image }));
}

export function ActorScreen({ actor, onBack }: { actor: CastMember; onBack: () => void }) {
  useLanguage();
  const playlistId = useAppStore((s) => s.playlistId);
  const [hits, setHits] = useState<Hit[] | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [open, setOpen] = useState<Hit | null>(null);
  const ref = useRef<HTMLElement>(null);

  useEffect(() => {
    let gone = false;
    void api.searchByCast(actor.name, actor.id, playlistId, ACTOR_LIMIT).then(
      (r) => !gone && setHits(hitsOf(r)),
      (e) => !gone && setError(errorText(e)),
    );
    return () => {
      gone = true;
    };
  }, [actor.name, actor.id, playlistId]);

  remoteFocusNavigation(() => ref.current, !open, hits?.length ?? -1);
  useKeyHandler((key) => (key === 'Back' ? (onBack(), true) : false), !open);

  if (open) return <RemoteDetail kind={open.kind as 'movie' | 'series'} id={open.id} onBack={() => setOpen(null)} />;
  return (
    <section className="remote-actor" data-screen="remote-actor" ref={ref}>
      <header>
        <button type="button" className="remote-btn back" onClick={onBack} aria-label={translate('Retour')}>
          <ArrowLeft size={20} />
        </button>
        <h1>{actor.name}</h1>
        {hits && <span className="tv-muted">{translateWith('{n} titre(s)', { n: hits.length })}</span>}
      </header>
      {error && <p className="warn">{error}</p>}
      {hits === null && !error && <p className="tv-muted">{translate('Chargement…')}</p>}
      <div className="tv-grid">
        {(hits ?? []).map((h) => (
          <PosterCard key={`${h.kind}:${h.id}`} name={h.name} image={h.image} onClick={() => setOpen(h)} />
        ))}
      </div>
    </section>
  );
}

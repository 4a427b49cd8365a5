// The box layout's full-screen search: the query, the title/actor and
// playlist chips, and one rail of results per kind; a title opens the
// remote detail inside the search, Back returns to the results.
import { useEffect, useRef, useState } from 'react';
import { api, type EpgSearchHit, type SearchHit } from '../../api';
import { remoteFocusNavigation } from '../../components/remoteNav/remoteFocusNavigation';
import { translate, translateWith, useLanguage } from '../../i18n';
import { useKeyHandler } from '../../keys/useKeyHandler';
import { formatDayClock } from '../../store/format';
import { useAppStoreShallow } from '../../store/hooks';
import { openGuideHit, openSearchHit } from '../search/openHit';
import { CAST_LIMIT, GUIDE_LIMIT, MIN_QUERY, SEARCH_DELAY_MS, TITLE_LIMIT } from '../search/useGlobalSearch';
import { PosterCard } from '../tvkit/PosterCard';
import { RemoteDetail } from '../tvkit/RemoteDetail';
import { pageRail } from './railPaging';

type Mode = 'title' | 'actor';

export interface BoxSearchProps {
  initialMode?: Mode;
  onClose: () => void;
  onChannel: () => void;
}

export function BoxSearch({ initialMode = 'title', onClose, onChannel }: BoxSearchProps) {
  useLanguage();
  const s = useAppStoreShallow((st) => ({ playlistId: st.playlistId, several: st.playlists.length > 1 }));
  const [query, setQuery] = useState('');
  const [mode, setMode] = useState<Mode>(initialMode);
  const [all, setAll] = useState(false);
  const [hits, setHits] = useState<SearchHit[]>([]);
  const [guide, setGuide] = useState<EpgSearchHit[]>([]);
  const [busy, setBusy] = useState(false);
  const [detail, setDetail] = useState<{ kind: 'movie' | 'series'; id: string } | null>(null);
  const ref = useRef<HTMLElement>(null);
  const seq = useRef(0);
  remoteFocusNavigation(() => ref.current, !detail, `${hits.length}:${guide.length}`);
  useKeyHandler((key) => {
    if (key === 'Back') return onClose(), true;
    return pageRail(document.activeElement, key);
  }, !detail);

  useEffect(() => {
    const id = ++seq.current;
    const q = query.trim();
    if (q.length < MIN_QUERY) {
      setHits([]);
      setGuide([]);
      setBusy(false);
      return;
    }
    const listId = all ? null : s.playlistId;
    const t = setTimeout(() => {
      setBusy(true);
      // In title mode both answers replace the lists together.
      const titles = mode === 'actor' ? api.searchByCast(q, null, listId, CAST_LIMIT) : api.globalSearch(q, listId, TITLE_LIMIT);
      const programmes = mode === 'title' && s.playlistId ? api.searchEpg(s.playlistId, q, GUIDE_LIMIT) : Promise.resolve([] as EpgSearchHit[]);
      void Promise.all([titles.catch(() => [] as SearchHit[]), programmes.catch(() => [] as EpgSearchHit[])]).then(([h, g]) => {
        if (id !== seq.current) return;
        setHits(Array.isArray(h) ? h : []);
        setGuide(Array.isArray(g) ? g : []);
        setBusy(false);
      });
    }, SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [query, mode, all, s.playlistId]);

  if (detail) return <RemoteDetail kind={detail.kind} id={detail.id} onBack={() => setDetail(null)} />;

  const rails: Array<{ title: string; items: SearchHit[] }> = [
    { title: translate('Chaînes'), items: hits.filter((h) => h.kind === 'live') },
    { title: translate('Films'), items: hits.filter((h) => h.kind === 'movie') },
    { title: translate('Séries'), items: hits.filter((h) => h.kind === 'series') },
  ];
  const hooks = { onTitle: (kind: 'movie' | 'series', id: string) => setDetail({ kind, id }), onChannel };
  const q = query.trim();
  const empty = !busy && q.length >= MIN_QUERY && hits.length === 0 && guide.length === 0;
  return (
    <section className="box-search" data-screen="box-search" ref={ref}>
      <input className="mobile-search-input" value={query} autoFocus onChange={(e) => setQuery(e.target.value)} placeholder={mode === 'title' ? translate('Titre, acteur ou chaîne…') : translate("Nom d'un acteur ou d'une actrice")} />
      <div className="mobile-chips">
        <button type="button" className={`tv-chip${mode === 'title' ? ' chosen' : ''}`} onClick={() => setMode('title')}>
          {translate('Titre')}
        </button>
        <button type="button" className={`tv-chip${mode === 'actor' ? ' chosen' : ''}`} onClick={() => setMode('actor')}>
          {translate('Acteur')}
        </button>
        {s.several && (
          <>
            <button type="button" className={`tv-chip${!all ? ' chosen' : ''}`} onClick={() => setAll(false)}>
              {translate('Liste actuelle')}
            </button>
            <button type="button" className={`tv-chip${all ? ' chosen' : ''}`} onClick={() => setAll(true)}>
              {translate('Toutes')}
            </button>
          </>
        )}
      </div>
      {q.length < MIN_QUERY && <p className="tv-muted">{translate('Tapez au moins deux caractères.')}</p>}
      {empty && <p className="tv-muted">{mode === 'actor' ? translate('Aucun film ni série avec cet acteur dans la liste.') : translate('Aucun résultat')}</p>}
      <div className="box-rails">
        {rails
          .filter((r) => r.items.length > 0)
          .map((r) => (
            <div key={r.title} className="box-rail">
              <h3>{translateWith('{name} ({n})', { name: r.title, n: r.items.length })}</h3>
              <div className="box-rail-cards" data-rail>
                {r.items.map((h) => (
                  <PosterCard key={`${h.kind}:${h.itemId}`} name={h.name} image={h.image} onClick={() => void openSearchHit(h, hooks)} />
                ))}
              </div>
            </div>
          ))}
        {guide.length > 0 && (
          <div className="box-rail">
            <h3>{translateWith('{name} ({n})', { name: translate('Guide TV'), n: guide.length })}</h3>
            <div className="box-rail-cards" data-rail>
              {guide.map((g) => (
                <button key={`${g.channelId}:${g.start}`} type="button" className="tv-tile guide-hit" onClick={() => void openGuideHit(g, hooks)}>
                  <strong>{g.title}</strong>
                  <span>
                    {g.channelName} · {formatDayClock(g.start)}
                  </span>
                </button>
              ))}
            </div>
          </div>
        )}
      </div>
      <footer className="box-legend">
        <span>
          <b>OK</b> {translate('fiche')}
        </span>
        <span>
          <b>◀ ▶</b> {translate('vignettes')}
        </span>
        <span>
          <b>▲ ▼</b> {translate('rangées')}
        </span>
        <span>
          <b>{translate('Retour')}</b> {translate('fermer')}
        </span>
      </footer>
    </section>
  );
}

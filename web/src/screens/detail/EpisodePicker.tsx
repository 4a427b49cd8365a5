// A series' seasons and the episodes of the chosen one: a click plays an
// episode; each row can be marked seen or downloaded.
import { ArrowLeft, Check, Download, RefreshCw } from 'lucide-react';
import { api, type Episode } from '../../api';
import { player } from '../../player';
import { classNames, formatDuration } from '../../store/format';
import { startDownload } from './actions';
import { episodeDisplayTitle, episodePercent, episodeStateText, seasonsOf } from './episodes';
import { episodePlayTitle } from './titleFacts';
import type { TitleDetailData } from './useTitleDetail';

interface Props {
  data: TitleDetailData;
  seriesName: string | null;
  onBack(): void;
}

export function EpisodePicker({ data, seriesName, onBack }: Props) {
  const name = seriesName ?? '';
  const seasons = seasonsOf(data.episodes);
  const shown = data.episodes.filter((e) => e.season === data.season);
  const cover = data.series?.cover ?? null;
  const backdrop = data.series?.backdrop ?? data.extra?.backdrop ?? cover;

  const play = (e: Episode) => {
    void player.playVod('episode', e.id, `${episodePlayTitle(name, e)} ${e.title}`, e.still ?? cover);
  };
  const markSeen = (e: Episode) => {
    api.setWatched('episode', e.id, !e.finished).then(() => void data.reload(false));
  };

  return (
    <div className="title-detail episode-picker" data-screen="episodes">
      <div className="picker-head">
        <button className="btn" onClick={onBack}>
          <ArrowLeft size={16} /> Retour
        </button>
        <h2>{seriesName || '…'}</h2>
        <button className="btn btn-icon" title="Recharger les épisodes depuis le serveur" onClick={() => void data.reload(true)}>
          <RefreshCw size={16} />
        </button>
      </div>
      <div className="picker-body">
        <nav className="picker-seasons">
          {seasons.map((n) => {
            const of = data.episodes.filter((e) => e.season === n);
            return (
              <button key={n} className={classNames('picker-season', n === data.season && 'active')} aria-pressed={n === data.season} onClick={() => data.setSeason(n)}>
                <span>Saison {n}</span>
                <small>
                  {of.filter((e) => e.finished).length}/{of.length}
                </small>
              </button>
            );
          })}
        </nav>
        <div className="picker-episodes">
          {shown.map((e) => {
            const pct = episodePercent(e);
            const state = episodeStateText(e);
            return (
              <div key={e.id} className="episode-row" role="button" tabIndex={0} data-id={e.id} onClick={() => play(e)}>
                <div className="episode-still">
                  {e.still ? (
                    <img src={e.still} alt="" loading="lazy" onError={(ev) => (ev.currentTarget.style.display = 'none')} />
                  ) : (
                    backdrop && <img className="faded" src={backdrop} alt="" loading="lazy" onError={(ev) => (ev.currentTarget.style.display = 'none')} />
                  )}
                  {pct > 0 && (
                    <div className={classNames('vod-progress', e.finished && 'done')}>
                      <span style={{ width: `${pct}%` }} />
                    </div>
                  )}
                </div>
                <div className="episode-text">
                  <div className="episode-title">
                    {e.episode}. {episodeDisplayTitle(e, name)}
                  </div>
                  <div className="episode-meta">
                    {typeof e.durationSecs === 'number' && e.durationSecs > 0 && <span>{formatDuration(e.durationSecs)} · </span>}
                    {state && <span className={classNames(e.finished && 'done')}>{state} · </span>}
                    {e.airDate && <span>{e.airDate} · </span>}
                    {e.plot && <span className="episode-plot">{e.plot}</span>}
                  </div>
                </div>
                <div className="episode-buttons">
                  <button
                    className={classNames('btn btn-icon', e.finished && 'on')}
                    title={e.finished ? 'Marquer comme non vu' : 'Marquer comme vu'}
                    onClick={(ev) => {
                      ev.stopPropagation();
                      markSeen(e);
                    }}
                  >
                    <Check size={16} />
                  </button>
                  <button
                    className="btn btn-icon"
                    title="Télécharger"
                    onClick={(ev) => {
                      ev.stopPropagation();
                      startDownload('episode', e.id, episodePlayTitle(name, e));
                    }}
                  >
                    <Download size={16} />
                  </button>
                </div>
              </div>
            );
          })}
          {!data.loading && shown.length === 0 && <p className="picker-empty">Aucun épisode trouvé pour cette saison.</p>}
        </div>
      </div>
    </div>
  );
}

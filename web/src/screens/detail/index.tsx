// The page of one film or one series: backdrop, poster, facts, plot, cast
// and the actions; for a series, the episode picker as a second view.
import { ArrowLeft, Download, ExternalLink, Heart, ListVideo, Play, RefreshCw, Clapperboard } from 'lucide-react';
import { useState } from 'react';
import { api } from '../../api';
import { player } from '../../player';
import { classNames, formatDuration } from '../../store/format';
import { useAppStore } from '../../store/hooks';
import { emitPageEvent, PAGE_EVENTS } from '../../store/page';
import { hasExternalPlayer, openInExternalPlayer, openTrailer, startDownload } from './actions';
import { EpisodePicker } from './EpisodePicker';
import { ImageChain } from './ImageChain';
import { isResumable, nextEpisode, seasonsOf } from './episodes';
import { episodePlayTitle, filmPlayLabel, titleFacts, trailerUrl } from './titleFacts';
import { useTitleDetail } from './useTitleDetail';

interface Props {
  kind: 'movie' | 'series';
  id: string;
  onClose(): void;
}

export function TitleDetail({ kind, id, onClose }: Props) {
  const d = useTitleDetail(kind, id);
  const [picker, setPicker] = useState(false);
  const external = useAppStore((s) => hasExternalPlayer(s.settings));
  const item = kind === 'movie' ? d.movie : d.series;
  const facts = titleFacts(kind, item, d.extra, d.tmdb);
  const trailer = trailerUrl(facts.trailer);
  const seriesName = d.series?.name ?? '';
  const seasons = seasonsOf(d.episodes);

  if (kind === 'series' && picker) {
    return <EpisodePicker data={d} seriesName={d.series?.name ?? null} onBack={() => setPicker(false)} />;
  }

  const toggleFavorite = () => {
    if (!item) return;
    const next = !item.favorite;
    api.toggleFavorite(kind, id).then(() => {
      d.setFavorite(next);
      emitPageEvent(PAGE_EVENTS.favorites, { kind, id });
    });
  };

  const next = kind === 'series' ? nextEpisode(d.episodes) : null;
  const facts1: string[] = [];
  if (item?.year) facts1.push(item.year);
  if (facts.durationSecs) facts1.push(formatDuration(facts.durationSecs));
  if (facts.genres) facts1.push(facts.genres);
  if (typeof item?.rating === 'number' && item.rating > 0) facts1.push(`★ ${item.rating.toFixed(1)}`);
  if (facts.tmdbVote !== null) facts1.push(`TMDB ${facts.tmdbVote.toFixed(1)}`);
  const seriesFacts = kind === 'series' && d.episodes.length > 0 ? `${seasons.length} saison(s) · ${d.episodes.length} épisodes` : null;

  return (
    <div className="title-detail" data-screen="detail" data-kind={kind}>
      <ImageChain className="title-backdrop" sources={facts.backdrops} />
      <div className="title-body">
        <button className="btn title-back" onClick={onClose}>
          <ArrowLeft size={16} /> Retour
        </button>
        <div className="title-main">
          <ImageChain className="title-poster" sources={facts.posters} fallback={<div className="title-poster-blank" />} />
          <div className="title-info">
            <h1>{facts.title}</h1>
            <div className="title-facts">
              {facts1.map((f, i) => (
                <span key={i}>{f}</span>
              ))}
              {seriesFacts && <span>{seriesFacts}</span>}
            </div>
            {d.loading && <div className="spinner" />}
            {d.error && (
              <div className="title-error" role="alert">
                <span>{d.error}</span>
                <button className="btn" onClick={() => void d.reload(true)}>
                  Réessayer
                </button>
              </div>
            )}
            {facts.plot && <p className="title-plot">{facts.plot}</p>}
            {facts.director && (
              <p className="title-credit">
                <strong>Réalisation :</strong> {facts.director}
              </p>
            )}
            {facts.cast && (
              <p className="title-credit">
                <strong>Distribution :</strong> {facts.cast}
              </p>
            )}
            <div className="title-actions">
              {kind === 'movie' && d.movie && (
                <button className="btn btn-primary" onClick={() => void player.playVod('movie', id, d.movie!.name, d.movie!.poster)}>
                  <Play size={16} /> {filmPlayLabel(d.movie.progress)}
                </button>
              )}
              {kind === 'series' && d.episodes.length > 0 && (
                <>
                  <button className="btn btn-primary" onClick={() => setPicker(true)}>
                    <ListVideo size={16} /> Choisir l'épisode
                  </button>
                  {next && (
                    <button
                      className="btn"
                      onClick={() => void player.playVod('episode', next.id, episodePlayTitle(seriesName, next), d.series?.cover ?? null)}
                    >
                      <Play size={16} /> {isResumable(next) ? 'Reprendre' : 'Lire'} S{next.season}E{next.episode}
                    </button>
                  )}
                </>
              )}
              {item && (
                <button className={classNames('btn', item.favorite && 'on')} onClick={toggleFavorite}>
                  <Heart size={16} fill={item.favorite ? 'currentColor' : 'none'} /> {item.favorite ? 'Favori' : 'Ajouter aux favoris'}
                </button>
              )}
              {kind === 'movie' && d.movie && external && (
                <button className="btn" onClick={() => void openInExternalPlayer(id)}>
                  <ExternalLink size={16} /> Lecteur externe
                </button>
              )}
              {kind === 'movie' && d.movie && (
                <button className="btn" title="Télécharger pour lecture hors ligne" onClick={() => startDownload('movie', id, d.movie!.name)}>
                  <Download size={16} /> Télécharger
                </button>
              )}
              {trailer && (
                <button className="btn" onClick={() => openTrailer(trailer)}>
                  <Clapperboard size={16} /> Bande-annonce
                </button>
              )}
              {kind === 'series' && (
                <button className="btn btn-icon" title="Recharger les épisodes depuis le serveur" onClick={() => void d.reload(true)}>
                  <RefreshCw size={16} />
                </button>
              )}
            </div>
          </div>
        </div>
      </div>
    </div>
  );
}

// One channel: grip, logo, name with its quality badges, star. Also the
// first column of the guide rows.
import { GripVertical } from 'lucide-react';
import { useState, type DragEvent, type MouseEvent } from 'react';
import type { LiveChannel } from '../../api';
import { qualityTags } from '../../store/format';

interface Props {
  channel: LiveChannel;
  active: boolean;
  badges: boolean;
  onPlay: () => void;
  onMenu: (e: MouseEvent) => void;
  onFavorite: () => void;
  onDragStart?: (e: DragEvent) => void;
  onDragEnd?: () => void;
}

export function ChannelCell({ channel, active, badges, onPlay, onMenu, onFavorite, onDragStart, onDragEnd }: Props) {
  const [logoFailed, setLogoFailed] = useState(false);
  const { name, tags } = qualityTags(channel.name, badges);
  return (
    <div
      className={`channel-cell${active ? ' active' : ''}`}
      onClick={onPlay}
      onContextMenu={(e) => {
        e.preventDefault();
        onMenu(e);
      }}
      data-channel-id={channel.id}
    >
      <span className="grip" draggable onDragStart={onDragStart} onDragEnd={onDragEnd} onClick={(e) => e.stopPropagation()}>
        <GripVertical size={14} />
      </span>
      <span className="channel-logo">
        {channel.logo && !logoFailed ? (
          <img src={String(channel.logo)} alt="" loading="lazy" onError={() => setLogoFailed(true)} />
        ) : (
          <span>{typeof channel.channelNumber === 'number' ? channel.channelNumber : 'TV'}</span>
        )}
      </span>
      <span className="channel-name" title={channel.name}>
        <span>{name}</span>
        {tags.map((t) => (
          <em key={t} className="badge">
            {t}
          </em>
        ))}
        {channel.tvArchive ? <small>Rattrapage disponible</small> : null}
      </span>
      {active && <span className="play-mark">▶</span>}
      <button
        className={`star${channel.favorite ? ' on' : ''}`}
        title="Favori"
        onClick={(e) => {
          e.stopPropagation();
          onFavorite();
        }}
      >
        {channel.favorite ? '★' : '☆'}
      </button>
    </div>
  );
}

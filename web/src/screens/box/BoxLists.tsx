// Lists floating over the box's live channel: the groups and channels
// (full or compact) and the programme list of the channel.
import { useEffect, useRef } from 'react';
import type { EpgProgramme, LiveChannel } from '../../api';
import { translate, useLanguage } from '../../i18n';
import { formatClock, nowSecs } from '../../store/format';
import type { LiveListState } from '../tvkit/liveListStore';
import { nowAndNext } from '../tvkit/programmes';
import { ProgrammeRow } from '../tvkit/ProgrammeRow';

export const BOX_GROUP_LIMIT = 200;

function useScrollFocused(dep: unknown) {
  const ref = useRef<HTMLUListElement>(null);
  useEffect(() => {
    ref.current?.querySelector('.focused')?.scrollIntoView?.({ block: 'nearest' });
  }, [dep]);
  return ref;
}

export interface ChannelListProps {
  list: LiveListState;
  zone: 'groups' | 'channels';
  groupAt: number;
  channelAt: number;
  playingId: string | null;
  programmes: EpgProgramme[];
  compact?: boolean;
}

export function BoxChannelList({ list, zone, groupAt, channelAt, playingId, programmes, compact }: ChannelListProps) {
  useLanguage();
  const groupsRef = useScrollFocused(groupAt);
  const channelsRef = useScrollFocused(channelAt);
  const focusedChannel = list.channels[channelAt];
  const info = nowAndNext(programmes, nowSecs());
  return (
    <div className={`box-list${compact ? ' compact' : ''}`} data-testid="box-channel-list" data-zone={zone}>
      {!compact && (
        <ul className="box-groups" ref={groupsRef}>
          {list.sections.map((s, i) => (
            <li key={s.key} className={`${i === groupAt ? 'focused' : ''}${zone === 'groups' ? ' active' : ''}${i === list.selected ? ' selected' : ''}`}>
              <span>{s.name}</span>
              {s.count !== null && <small>{s.count}</small>}
            </li>
          ))}
        </ul>
      )}
      <ul className="box-channels" ref={channelsRef}>
        {list.channels.length === 0 && <li className="tv-muted">{list.loading ? translate('Chargement…') : translate('Aucune chaîne')}</li>}
        {list.channels.map((c, i) => (
          <li key={c.id} className={`${i === channelAt && zone === 'channels' ? 'focused' : ''}${c.id === playingId ? ' playing' : ''}`} data-channel-id={c.id}>
            <span className="tv-num">{c.channelNumber != null ? String(c.channelNumber) : i + 1}</span>
            <span className="tv-name">{c.name}</span>
          </li>
        ))}
      </ul>
      {!compact && focusedChannel && (
        <div className="box-list-info">
          <strong>{focusedChannel.name}</strong>
          {info.now ? (
            <span>
              {formatClock(info.now.start)} · {info.now.title}
            </span>
          ) : (
            <span className="tv-muted">{translate('Pas de programme TV')}</span>
          )}
          {info.next && (
            <span className="tv-muted">
              {translate('Ensuite')} · {formatClock(info.next.start)} · {info.next.title}
            </span>
          )}
        </div>
      )}
    </div>
  );
}

export function BoxProgrammeList({ channel, programmes, at }: { channel: LiveChannel; programmes: EpgProgramme[]; at: number }) {
  useLanguage();
  const ref = useScrollFocused(at);
  const now = nowSecs();
  return (
    <div className="box-list programmes" data-testid="box-programmes">
      <h3>{channel.name}</h3>
      {programmes.length === 0 && <p className="tv-muted">{translate('Pas de programme TV')}</p>}
      <ul ref={ref}>
        {programmes.map((p, i) => (
          <ProgrammeRow key={p.start} channel={channel} programme={p} focused={i === at} now={now} />
        ))}
      </ul>
    </div>
  );
}

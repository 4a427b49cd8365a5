// One programme of a channel's programme list on the remote layouts: its day
// and time, its title and, when focused, what OK does with it.
import type { EpgProgramme, LiveChannel } from '../../api';
import { formatDayClock } from '../../store/format';
import { programmeHint } from './programmeActions';
import { programmeTiming } from './programmes';

export function ProgrammeRow({ channel, programme, focused, now }: { channel: LiveChannel; programme: EpgProgramme; focused: boolean; now: number }) {
  return (
    <li className={`${focused ? 'focused' : ''} ${programmeTiming(programme, now)}`}>
      <span>{formatDayClock(programme.start)}</span>
      <strong>{programme.title}</strong>
      {focused && <em>{programmeHint(channel, programme, now)}</em>}
    </li>
  );
}

// Application core commands.
import { call } from './call';

export const coreApi = {
  playbackBeat: (kind: string | null) => call<null>('playback_beat', { kind }),
  openPath: (path: string) => call<null>('open_path', { path }),
  revealInExplorer: (path: string) => call<null>('reveal_in_explorer', { path }),
};

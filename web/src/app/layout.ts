// Which layout the root shows; the first rule that applies wins.
import { isRemotePlatform, type Settings } from '../api';

export type Layout = 'loading' | 'terms' | 'mode' | 'profiles' | 'box' | 'mobile' | 'tv' | 'onboarding' | 'desktop';

export interface LayoutInputs {
  loaded: boolean;
  settings: Settings | null;
  platform: string;
  profileGate: string | null;
  hasPlaylists: boolean;
}

export function chooseLayout({ loaded, settings, platform, profileGate, hasPlaylists }: LayoutInputs): Layout {
  if (!loaded || !settings) return 'loading';
  const remote = isRemotePlatform(platform);
  const termsAccepted = Number(settings.termsAccepted) || 0;
  const uiMode = typeof settings.uiMode === 'string' ? settings.uiMode : '';
  if (remote && termsAccepted < 1) return 'terms';
  if (remote && !uiMode) return 'mode';
  if (profileGate) return 'profiles';
  if (remote) return uiMode === 'box' || uiMode === 'mobile' ? uiMode : 'tv';
  return hasPlaylists ? 'desktop' : 'onboarding';
}

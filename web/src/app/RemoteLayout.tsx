// The layout of a remote-control or touch platform, by the chosen mode.
import { BoxLayout } from '../screens/box';
import { MobileLayout } from '../screens/mobile';
import { TvLayout } from '../screens/tv';

export function RemoteLayout({ mode }: { mode: 'tv' | 'box' | 'mobile' }) {
  if (mode === 'box') return <BoxLayout />;
  if (mode === 'mobile') return <MobileLayout />;
  return <TvLayout />;
}

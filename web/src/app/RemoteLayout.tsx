// The layout of a remote-control or touch platform, by the chosen mode.
import { TvLayout } from '../screens/tv';

export function RemoteLayout({ mode }: { mode: 'tv' | 'box' | 'mobile' }) {
  void mode;
  return <TvLayout />;
}

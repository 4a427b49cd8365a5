// While a remote layout shows: the remote key layer installed, the layout's
// classes on the document root, the text scaled with the screen, and the
// long-press mode for the set-top box.
import { useEffect, type RefObject } from 'react';
import { fitRemoteText } from '../../components/remoteNav/fitRemoteText';
import { installKeyLayer, remoteKeyLayer } from '../../keys/remoteKeyLayer';

export type RemoteMode = 'tv' | 'box' | 'mobile';

export function layoutClasses(mode: RemoteMode): string[] {
  if (mode === 'box') return ['tv', 'box'];
  if (mode === 'mobile') return ['tv', 'tv-mobile', 'mobile'];
  return ['tv'];
}

export function useRemoteLook(mode: RemoteMode, ref: RefObject<HTMLElement | null>) {
  useEffect(() => {
    installKeyLayer();
    const classes = layoutClasses(mode);
    const root = document.documentElement;
    root.classList.add(...classes);
    remoteKeyLayer.setLongPressMode(mode === 'box');
    const stopFit = ref.current && mode !== 'mobile' ? fitRemoteText(ref.current) : () => {};
    return () => {
      stopFit();
      remoteKeyLayer.setLongPressMode(false);
      root.classList.remove(...classes, 'tv-fs');
    };
  }, [mode, ref]);
}

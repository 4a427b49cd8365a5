// Declares a page element that lies over the video, so the video is cut
// around it: measured while shown, on resize and every 400 ms.
import { useEffect, type RefObject } from 'react';
import { player } from '../../player';

let counter = 0;

export function useCutout(name: string, ref: RefObject<HTMLElement | null>, enabled: boolean, radius = 12) {
  useEffect(() => {
    if (!enabled) return;
    const key = `${name}-${++counter}`;
    const measure = () => {
      const el = ref.current;
      const r = el?.getBoundingClientRect();
      if (!r || r.width <= 0 || r.height <= 0) player.cutout(key, null);
      else player.cutout(key, { x: Math.round(r.left), y: Math.round(r.top), w: Math.round(r.width), h: Math.round(r.height), r: radius });
    };
    measure();
    const timer = setInterval(measure, 400);
    window.addEventListener('resize', measure);
    return () => {
      clearInterval(timer);
      window.removeEventListener('resize', measure);
      player.cutout(key, null);
    };
  }, [name, ref, enabled, radius]);
}

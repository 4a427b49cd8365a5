// Subtitle cues drawn by the page over the video on the remote layouts.
import { useEffect, useState } from 'react';
import { useAppStore } from '../../store/hooks';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';

export interface CueLook {
  fontSize: string;
  color: string;
  boxed: boolean;
}

export function cueLook(subtitles: Record<string, unknown> | null | undefined): CueLook {
  const raw = Number(subtitles?.sizePercent);
  const pct = Math.max(50, Math.min(300, Number.isFinite(raw) && raw > 0 ? raw : 100));
  const color = typeof subtitles?.color === 'string' && /^#[0-9a-fA-F]{6}$/.test(subtitles.color) ? subtitles.color : '#FFFFFF';
  return { fontSize: `${(2 * pct) / 100}rem`, color, boxed: Boolean(subtitles?.background) };
}

export function SubtitleCues() {
  const [text, setText] = useState('');
  const subtitles = useAppStore((s) => (s.settings?.subtitles as Record<string, unknown> | undefined) ?? null);
  useEffect(() => onPageEvent<string>(PAGE_EVENTS.cues, (t) => setText(typeof t === 'string' ? t : '')), []);
  if (!text) return null;
  const look = cueLook(subtitles);
  return (
    <div className="remote-cues" style={{ fontSize: look.fontSize, color: look.color }}>
      {text.split('\n').map((line, i) => (
        <span key={i} className={look.boxed ? 'boxed' : ''}>
          {line}
        </span>
      ))}
    </div>
  );
}

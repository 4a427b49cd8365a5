// A picture with fallbacks: when one address fails to load the next one is
// tried; with none left, the fallback (or nothing) is shown.
import { useEffect, useState, type ReactNode } from 'react';

export function ImageChain({ sources, className, fallback = null }: { sources: string[]; className: string; fallback?: ReactNode }) {
  const [failed, setFailed] = useState<string[]>([]);
  const key = sources.join('\n');
  useEffect(() => setFailed([]), [key]);
  const src = sources.find((s) => !failed.includes(s));
  if (!src) return fallback ? <div className={className}>{fallback}</div> : null;
  return (
    <div className={className}>
      <img src={src} alt="" onError={() => setFailed((f) => [...f, src])} />
    </div>
  );
}

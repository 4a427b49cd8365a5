// A scrolling list that draws only the rows in view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { windowRange, type RowRange } from './windowRange';

interface Props {
  count: number;
  rowHeight: number;
  renderRow: (index: number) => ReactNode;
  className?: string;
}

export function WindowedList({ count, rowHeight, renderRow, className }: Props) {
  const box = useRef<HTMLDivElement>(null);
  const [range, setRange] = useState<RowRange>(() => windowRange(count, rowHeight, 0, null));

  const measure = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const next = windowRange(count, rowHeight, el.scrollTop, el.clientHeight);
    setRange((r) => (r.first === next.first && r.last === next.last ? r : next));
  }, [count, rowHeight]);

  useLayoutEffect(measure, [measure]);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [measure]);

  const rows: ReactNode[] = [];
  for (let i = range.first; i < Math.min(range.last, count); i++) rows.push(renderRow(i));
  return (
    <div ref={box} className={className} style={{ overflowY: 'auto' }} onScroll={measure} data-windowed-list>
      <div style={{ height: count * rowHeight, position: 'relative' }}>
        <div style={{ position: 'absolute', top: range.first * rowHeight, left: 0, right: 0 }}>{rows}</div>
      </div>
    </div>
  );
}

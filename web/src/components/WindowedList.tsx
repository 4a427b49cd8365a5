// A scrolling list that draws only the rows in view. The guide grid adds a
// head that stays on top (inside the scroller, so it scrolls sideways with
// the rows), a space after the last row, a width wider than the view, and
// is told which rows are in view.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { windowRange, type RowRange } from './windowRange';

interface Props {
  count: number;
  rowHeight: number;
  renderRow: (index: number) => ReactNode;
  className?: string;
  // Drawn before the rows inside the scroller (the caller makes it sticky).
  header?: ReactNode;
  headerHeight?: number;
  // Empty space after the last row.
  footerHeight?: number;
  // Width of the rows when wider than the view (horizontal scrolling).
  innerWidth?: number;
  onRange?: (range: RowRange) => void;
  scrollRef?: RefObject<HTMLDivElement | null>;
}

export function WindowedList({ count, rowHeight, renderRow, className, header, headerHeight = 0, footerHeight = 0, innerWidth, onRange, scrollRef }: Props) {
  const own = useRef<HTMLDivElement>(null);
  const box = scrollRef ?? own;
  const [range, setRange] = useState<RowRange>(() => windowRange(count, rowHeight, 0, null));

  const measure = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const next = windowRange(count, rowHeight, el.scrollTop, Math.max(0, el.clientHeight - headerHeight));
    setRange((r) => (r.first === next.first && r.last === next.last ? r : next));
  }, [box, count, rowHeight, headerHeight]);

  useLayoutEffect(measure, [measure]);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    const observer = typeof ResizeObserver === 'function' ? new ResizeObserver(measure) : null;
    observer?.observe(el);
    return () => observer?.disconnect();
  }, [box, measure]);
  useEffect(() => {
    onRange?.(range);
  }, [onRange, range]);

  const rows: ReactNode[] = [];
  for (let i = range.first; i < Math.min(range.last, count); i++) rows.push(renderRow(i));
  return (
    <div ref={box} className={className} style={{ overflowY: 'auto' }} onScroll={measure} data-windowed-list>
      {header}
      <div style={{ height: count * rowHeight + footerHeight, position: 'relative', width: innerWidth }}>
        <div style={{ position: 'absolute', top: range.first * rowHeight, left: 0, right: 0 }}>{rows}</div>
      </div>
    </div>
  );
}

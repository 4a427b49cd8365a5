// The poster grid: as many columns as fit, and only the rows in view (with a
// few around them) are drawn, so ten thousand loaded titles cost no more
// layout than a screenful.
import { forwardRef, useCallback, useImperativeHandle, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { windowRange, type RowRange } from '../../components/windowRange';

export const CARD_MIN_WIDTH = 150;
export const COLUMN_GAP = 14;
export const ROW_GAP = 18;
// The title line under a poster, with its gap.
export const TITLE_HEIGHT = 24;

export interface GridShape {
  columns: number;
  rowHeight: number;
}

// Columns that fit the width, and the height of one row of cards (2:3 posters).
export function gridShape(width: number): GridShape {
  const columns = Math.max(1, Math.floor((width + COLUMN_GAP) / (CARD_MIN_WIDTH + COLUMN_GAP)));
  const cardWidth = width > 0 ? (width - COLUMN_GAP * (columns - 1)) / columns : CARD_MIN_WIDTH;
  return { columns, rowHeight: Math.round(cardWidth * 1.5 + TITLE_HEIGHT + ROW_GAP) };
}

interface Props<T> {
  items: readonly T[];
  keyOf(item: T): string;
  renderItem(item: T): ReactNode;
  // Called after each scroll with the scrolling element.
  onScroll(el: HTMLDivElement): void;
  footer: ReactNode;
}

export interface GridHandle {
  toTop(): void;
}

function GridInner<T>({ items, keyOf, renderItem, onScroll, footer }: Props<T>, ref: React.ForwardedRef<GridHandle>) {
  const box = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLDivElement>(null);
  const [shape, setShape] = useState<GridShape>(() => gridShape(0));
  const [range, setRange] = useState<RowRange>(() => windowRange(0, 1, 0, null));
  const rows = Math.ceil(items.length / shape.columns);

  const measure = useCallback(() => {
    const el = box.current;
    const grid = inner.current;
    if (!el || !grid) return;
    const next = gridShape(grid.clientWidth);
    setShape((s) => (s.columns === next.columns && s.rowHeight === next.rowHeight ? s : next));
    const count = Math.ceil(items.length / next.columns);
    const r = windowRange(count, next.rowHeight, Math.max(0, el.scrollTop - grid.offsetTop), el.clientHeight || null);
    setRange((old) => (old.first === r.first && old.last === r.last ? old : r));
  }, [items.length]);

  useLayoutEffect(measure, [measure]);
  useLayoutEffect(() => {
    const el = box.current;
    if (!el || typeof ResizeObserver !== 'function') return;
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, [measure]);

  useImperativeHandle(ref, () => ({
    toTop() {
      if (box.current) box.current.scrollTop = 0;
      measure();
    },
  }));

  const first = range.first * shape.columns;
  const last = Math.min(items.length, range.last * shape.columns);
  const shown: ReactNode[] = [];
  for (let i = first; i < last; i++) shown.push(<div key={keyOf(items[i])} className="vod-cell">{renderItem(items[i])}</div>);

  return (
    <div
      className="vod-scroll"
      ref={box}
      onScroll={(e) => {
        measure();
        onScroll(e.currentTarget);
      }}
    >
      <div className="vod-grid" ref={inner} data-loaded={items.length} style={{ height: rows * shape.rowHeight }}>
        <div
          className="vod-grid-rows"
          style={{
            transform: `translateY(${range.first * shape.rowHeight}px)`,
            gridTemplateColumns: `repeat(${shape.columns}, minmax(0, 1fr))`,
            gridAutoRows: `${shape.rowHeight - ROW_GAP}px`,
            rowGap: ROW_GAP,
            columnGap: COLUMN_GAP,
          }}
        >
          {shown}
        </div>
      </div>
      {footer}
    </div>
  );
}

export const VodGrid = forwardRef(GridInner) as <T>(props: Props<T> & { ref?: React.Ref<GridHandle> }) => ReactNode;

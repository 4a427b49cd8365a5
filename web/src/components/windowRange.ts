// The rows a windowed list draws: those in view plus four above and below.
export const OVERSCAN = 4;
export const INITIAL_ROWS = 30;

export interface RowRange {
  first: number;
  last: number; // exclusive
}

export function windowRange(count: number, rowHeight: number, scrollTop: number, viewHeight: number | null): RowRange {
  if (viewHeight === null) return { first: 0, last: Math.min(count, INITIAL_ROWS) };
  const first = Math.max(0, Math.floor(scrollTop / rowHeight) - OVERSCAN);
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + OVERSCAN);
  return { first, last: Math.max(first, last) };
}

// Moves the dragged id to just before the target row, in the order without it.
export function reorderIds(ids: string[], dragged: string, target: string): string[] | null {
  if (dragged === target) return null;
  const rest = ids.filter((id) => id !== dragged);
  const at = rest.indexOf(target);
  if (at < 0 || rest.length === ids.length) return null;
  rest.splice(at, 0, dragged);
  return rest;
}

// Keeps a floating box inside the window.
export function clampMenu(x: number, y: number, w: number, h: number, winW: number, winH: number) {
  return { x: Math.max(4, Math.min(x, winW - w - 8)), y: Math.max(4, Math.min(y, winH - h - 8)) };
}

// The category list's pure rules: reading the core's rows, the order the user
// set by dragging, the search and the hidden categories.

export interface CategoryRow {
  id: string;
  name: string;
  count: number;
}

export function categoryRowsOf(raw: unknown): CategoryRow[] {
  if (!Array.isArray(raw)) return [];
  return raw.flatMap((c) => {
    const r = c as Record<string, unknown> | null;
    if (!r || r.categoryId === undefined || r.categoryId === null) return [];
    return [{ id: String(r.categoryId), name: String(r.name ?? ''), count: Number(r.count) || 0 }];
  });
}

export function readOrder(key: string): string[] {
  try {
    const v: unknown = JSON.parse(localStorage.getItem(key) ?? '[]');
    return Array.isArray(v) ? v.map(String) : [];
  } catch {
    return [];
  }
}

export function saveOrder(key: string, order: string[]) {
  try {
    localStorage.setItem(key, JSON.stringify(order));
  } catch {
    // the order stays for this session only
  }
}

// Categories in the saved order; those missing from it follow in the core's order.
export function visibleCategories(
  rows: CategoryRow[], order: string[], search: string, hidden: Set<string>, showHidden: boolean,
): CategoryRow[] {
  const needle = search.trim().toLowerCase();
  const place = new Map(order.map((id, i) => [id, i]));
  return rows
    .map((row, i) => ({ row, i }))
    .filter(({ row }) => (needle === '' || row.name.toLowerCase().includes(needle)) && (showHidden || !hidden.has(row.id)))
    .sort((a, b) => (place.get(a.row.id) ?? order.length + a.i) - (place.get(b.row.id) ?? order.length + b.i))
    .map(({ row }) => row);
}

// The rows as shown with the dragged one moved just before the target.
export function moveBefore(shown: string[], dragged: string, target: string): string[] | null {
  if (dragged === target || !shown.includes(dragged) || !shown.includes(target)) return null;
  const rest = shown.filter((id) => id !== dragged);
  rest.splice(rest.indexOf(target), 0, dragged);
  return rest;
}

export const sameSection = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

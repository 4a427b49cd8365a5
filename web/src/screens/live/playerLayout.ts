// The size of the live screen's top row (player and now panel), and the
// splitter's bounds.
export const SPLIT_MIN = 240;
export const SPLIT_BOTTOM_RESERVE = 260;
export const TOP_GAP = 14;

export interface TopRowInput {
  screenHeight: number;
  topWidth: number;
  windowWidth: number;
  twoColumns: boolean;
  controlsHeight: number;
  userHeight: number; // 0 = automatic
}

// Answers the player column's width (0 = automatic, one column) and the
// row's height (0 when the user's height is used).
export function topRowSize(i: TopRowInput): { width: number; height: number } {
  const reserve = i.windowWidth <= 1500 ? 220 : 320;
  const inner = i.topWidth - 28;
  const available = Math.max(200, i.twoColumns ? inner - 14 - reserve : inner);
  const limit = Math.max(260, Math.floor(0.7 * i.screenHeight));
  const height = i.userHeight || Math.min(limit, Math.round(((available - 2) * 9) / 16 + i.controlsHeight + 2 + TOP_GAP));
  const videoHeight = Math.max(1, height - TOP_GAP - i.controlsHeight - 2);
  const width = Math.max(Math.min(600, available), Math.min(Math.round((videoHeight * 16) / 9 + 2), available));
  return { width: i.twoColumns ? width : 0, height: i.userHeight ? 0 : height };
}

// The splitter keeps the player at least 240 pixels high and leaves 260
// pixels of the window to the guide.
export function splitHeight(startHeight: number, moved: number, windowHeight: number): number {
  return Math.max(SPLIT_MIN, Math.min(windowHeight - SPLIT_BOTTOM_RESERVE, startHeight + moved));
}

// The search rails of the box layout: cards of 12.5 root-font units, and
// ChannelUp/ChannelDown jump by as many cards as a rail shows.
export const RAIL_CARD_REM = 12.5;

// How many cards a rail of `widthPx` shows, with `gapPx` between cards: at least 2.
export function cardsPerRail(widthPx: number, remPx: number, gapPx = 0): number {
  const card = RAIL_CARD_REM * remPx;
  if (!(card > 0) || !(widthPx > 0)) return 2;
  return Math.max(2, Math.floor((widthPx + gapPx) / (card + gapPx)));
}

// The card a channel key leads to from card `at` of `count`, held inside the rail.
export function railJump(at: number, count: number, perRail: number, forward: boolean): number {
  if (count <= 0) return 0;
  return Math.max(0, Math.min(count - 1, at + (forward ? perRail : -perRail)));
}

// ChannelUp/ChannelDown on a card of a rail (an element marked data-rail):
// focuses the card that many further on; answers whether it took the key.
export function pageRail(focused: Element | null, key: string): boolean {
  if (key !== 'ChannelUp' && key !== 'ChannelDown') return false;
  const rail = focused?.closest<HTMLElement>('[data-rail]');
  if (!rail || !focused) return false;
  const cards = [...rail.children].filter((c): c is HTMLElement => c instanceof HTMLElement);
  const at = cards.findIndex((c) => c === focused || c.contains(focused));
  if (at < 0) return false;
  const style = getComputedStyle(rail);
  const width = rail.clientWidth - (parseFloat(style.paddingLeft) || 0) - (parseFloat(style.paddingRight) || 0);
  const rem = parseFloat(getComputedStyle(document.documentElement).fontSize) || 16;
  const next = cards[railJump(at, cards.length, cardsPerRail(width, rem, parseFloat(style.columnGap) || 0), key === 'ChannelDown')];
  next.focus({ preventScroll: true });
  next.scrollIntoView?.({ block: 'nearest', inline: 'start' });
  return true;
}

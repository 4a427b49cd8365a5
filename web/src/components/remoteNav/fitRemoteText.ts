// Scales an element's text with its size, as on a television: the font size
// is min(height / 54, width / 96) pixels, measured again on every resize.
export function remoteFontSize(width: number, height: number): number | null {
  if (!(width > 0 && height > 0)) return null;
  return Math.min(height / 54, width / 96);
}

export function fitRemoteText(el: HTMLElement): () => void {
  const apply = () => {
    const size = remoteFontSize(el.clientWidth, el.clientHeight);
    if (size !== null) el.style.fontSize = `${size}px`;
  };
  apply();
  if (typeof ResizeObserver === 'undefined') return () => {};
  const observer = new ResizeObserver(apply);
  observer.observe(el);
  return () => observer.disconnect();
}

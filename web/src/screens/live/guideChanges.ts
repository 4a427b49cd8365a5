// What makes the guide views ask for their programmes again: a guide update
// in the core, or a channel given another guide channel in the page.
import { EVENTS, on } from '../../api';
import { onPageEvent, PAGE_EVENTS } from '../../store/page';

// Answers the function that stops listening.
export function onGuideChange(listener: () => void): () => void {
  let stopped = false;
  let stopCore: (() => Promise<void>) | null = null;
  void on(EVENTS.epgUpdated, () => listener()).then(
    (stop) => (stopped ? void stop() : (stopCore = stop)),
    () => {},
  );
  const stopPage = onPageEvent(PAGE_EVENTS.epgMapped, () => listener());
  return () => {
    stopped = true;
    stopPage();
    void stopCore?.();
  };
}

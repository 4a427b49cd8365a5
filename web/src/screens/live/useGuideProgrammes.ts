// The guide grid's programmes. The visible rows (with a margin) are asked
// for first and shown at once, then the rest of the list in chunks of 150,
// each shown as it arrives; a newer window or list stops an older fetch at
// its next chunk. Rows scrolled into view before the background fetch
// reached them are asked for at once. The 30-second tick asks again only
// for the rows in view; a guide update or a changed guide mapping asks
// again for everything.
import { useCallback, useEffect, useRef, useState } from 'react';
import { api, type EpgProgramme } from '../../api';
import type { RowRange } from '../../components/windowRange';
import { onGuideChange } from './guideChanges';
import { cleanProgrammes, GUIDE_EDGE_SECS, guideChunks, visibleIds } from './guideMath';

export const GUIDE_TICK_MS = 30_000;
const SCROLL_FETCH_MS = 120;

export type ProgrammeMap = Record<string, EpgProgramme[]>;

export function useGuideProgrammes(ids: string[], from: number, to: number, range: RowRange, onTick?: (nowSecs: number) => void) {
  const [programmes, setProgrammes] = useState<ProgrammeMap>({});
  // Channels answered (or asked for) for the current window.
  const known = useRef(new Set<string>());
  const windowKey = `${from}:${to}`;
  const currentKey = useRef(windowKey);
  const run = useRef(0);
  const idsRef = useRef(ids);
  idsRef.current = ids;
  const rangeRef = useRef(range);
  rangeRef.current = range;
  const tickRef = useRef(onTick);
  tickRef.current = onTick;

  // One request: merges the answer (an empty list for a channel not in it)
  // when the window is still the same.
  const ask = useCallback(
    async (chunk: string[]) => {
      if (!chunk.length) return;
      const key = `${from}:${to}`;
      for (const id of chunk) known.current.add(id);
      let answer: Record<string, EpgProgramme[]>;
      try {
        answer = (await api.getEpgWindow(chunk, from - GUIDE_EDGE_SECS, to + GUIDE_EDGE_SECS)) ?? {};
      } catch {
        return; // a failed chunk is skipped: its rows stay empty
      }
      if (currentKey.current !== key) return;
      setProgrammes((prev) => {
        const next = { ...prev };
        for (const id of chunk) next[id] = cleanProgrammes(answer[id] ?? []);
        return next;
      });
    },
    [from, to],
  );

  // The full fetch: visible rows first, then the rest; `fresh` forgets what
  // was asked for already (a new window or a guide update).
  const fetchAll = useCallback(
    async (fresh: boolean) => {
      const mine = ++run.current;
      if (fresh) known.current = new Set();
      const r = rangeRef.current;
      const chunks = guideChunks(idsRef.current, r.first, r.last, new Set(known.current));
      for (const chunk of chunks) {
        if (mine !== run.current) return;
        const todo = chunk.filter((id) => !known.current.has(id));
        await ask(todo);
      }
    },
    [ask],
  );

  // A new window asks for everything again; a new list only for what is new.
  useEffect(() => {
    const fresh = currentKey.current !== windowKey;
    currentKey.current = windowKey;
    void fetchAll(fresh);
  }, [windowKey, ids, fetchAll]);

  // Rows scrolled into view that no request has covered yet.
  useEffect(() => {
    const timer = setTimeout(() => {
      const missing = visibleIds(idsRef.current, range.first, range.last).filter((id) => !known.current.has(id));
      void ask(missing);
    }, SCROLL_FETCH_MS);
    return () => clearTimeout(timer);
  }, [range.first, range.last, ask]);

  // The tick: the clock moves on and the visible rows are asked again.
  useEffect(() => {
    const timer = setInterval(() => {
      tickRef.current?.(Math.floor(Date.now() / 1000));
      const r = rangeRef.current;
      void ask(visibleIds(idsRef.current, r.first, r.last));
    }, GUIDE_TICK_MS);
    return () => clearInterval(timer);
  }, [ask]);

  // A guide update: the clock and every row again.
  useEffect(
    () =>
      onGuideChange(() => {
        tickRef.current?.(Math.floor(Date.now() / 1000));
        void fetchAll(true);
      }),
    [fetchAll],
  );

  return programmes;
}

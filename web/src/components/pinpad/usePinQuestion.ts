// A question asked through the PIN pad, awaited by a flow: `ask(prompt)`
// shows the pad and answers the digits, or null when the user cancels.
import { useCallback, useRef, useState } from 'react';

export interface PinQuestion {
  prompt: string;
  seq: number;
  answer: (digits: string | null) => void;
}

export function usePinQuestion() {
  const [question, setQuestion] = useState<PinQuestion | null>(null);
  const seqRef = useRef(0);

  const ask = useCallback(
    (prompt: string) =>
      new Promise<string | null>((resolve) => {
        const seq = ++seqRef.current;
        setQuestion({
          prompt,
          seq,
          answer: (digits) => {
            setQuestion((q) => (q?.seq === seq ? null : q));
            resolve(digits);
          },
        });
      }),
    [],
  );

  return { question, ask };
}

// The numeric PIN pad: a prompt, dots for the typed digits, keys 1-9, erase,
// 0 and OK, and "Annuler". Calls `onDone` with the digits, or null when
// cancelled. On the remote layouts it takes the remote's digits and Back; on
// the desktop it takes the keyboard before any other handler.
import { useEffect, useRef, useState } from 'react';
import { Delete } from 'lucide-react';
import { translate, useLanguage } from '../../i18n';
import { keyLayerInstalled, remoteKeyLayer } from '../../keys/remoteKeyLayer';
import { PIN_MIN_DIGITS } from '../avatars/avatars';
import { pinKeyOfKeyboard, pinKeyOfRemote, pinStep, type PinKey } from './pinEntry';
import './pinpad.css';

type PadKeyHandler = (key: PinKey) => void;

// The newest pad takes the keyboard. One listener, added when this module
// loads, so it runs in the capture phase before the listeners of dialogs and
// screens that open later.
const padStack: PadKeyHandler[] = [];

function onKeyboard(e: KeyboardEvent) {
  const top = padStack[padStack.length - 1];
  if (!top || keyLayerInstalled() || e.ctrlKey || e.altKey || e.metaKey) return;
  const key = pinKeyOfKeyboard(e.key);
  if (!key) return;
  e.preventDefault();
  e.stopImmediatePropagation();
  top(key);
}

if (typeof window !== 'undefined') window.addEventListener('keydown', onKeyboard, true);

export interface PinPadProps {
  prompt: string;
  onDone: (digits: string | null) => void;
}

const KEYS: Array<number | 'erase'> = [1, 2, 3, 4, 5, 6, 7, 8, 9, 'erase', 0];

export function PinPad({ prompt, onDone }: PinPadProps) {
  useLanguage();
  const [digits, setDigits] = useState('');
  const digitsRef = useRef(digits);
  digitsRef.current = digits;
  const doneRef = useRef(onDone);
  doneRef.current = onDone;
  const finished = useRef(false);

  const press = useRef<PadKeyHandler>(() => {});
  press.current = (key) => {
    if (finished.current) return;
    const step = pinStep(digitsRef.current, key);
    if (step.kind === 'typing') {
      digitsRef.current = step.digits;
      setDigits(step.digits);
      return;
    }
    finished.current = true;
    doneRef.current(step.kind === 'done' ? step.digits : null);
  };

  useEffect(() => {
    const handler: PadKeyHandler = (key) => press.current(key);
    padStack.push(handler);
    const showKeys = remoteKeyLayer.hideKeysInLog();
    const stopRemote = remoteKeyLayer.register((name) => {
      const key = pinKeyOfRemote(name);
      if (!key) return false;
      press.current(key);
      return true;
    }, 1);
    return () => {
      const at = padStack.lastIndexOf(handler);
      if (at >= 0) padStack.splice(at, 1);
      stopRemote();
      showKeys();
    };
  }, []);

  const dots = Math.max(PIN_MIN_DIGITS, digits.length);
  const ready = digits.length >= PIN_MIN_DIGITS;
  return (
    <div className="pinpad" data-testid="pinpad">
      <p className="pinpad-prompt">{prompt}</p>
      <div className="pinpad-dots" aria-hidden="true" data-count={digits.length}>
        {Array.from({ length: dots }, (_, i) => (
          <span key={i} className={i < digits.length ? 'filled' : ''} />
        ))}
      </div>
      <div className="pinpad-keys">
        {KEYS.map((k) =>
          k === 'erase' ? (
            <button key="erase" type="button" className="pinpad-key" aria-label={translate('Effacer')} title={translate('Effacer')} onClick={() => press.current('erase')}>
              <Delete size={22} />
            </button>
          ) : (
            <button key={k} type="button" className="pinpad-key" data-digit={k} onClick={() => press.current({ digit: k })}>
              {k}
            </button>
          ),
        )}
        <button
          type="button"
          className={`pinpad-key pinpad-ok${ready ? '' : ' waiting'}`}
          aria-disabled={!ready}
          onClick={() => press.current('ok')}
        >
          {translate('OK')}
        </button>
      </div>
      <button type="button" className="btn pinpad-cancel" onClick={() => press.current('cancel')}>
        {translate('Annuler')}
      </button>
    </div>
  );
}

// The frame every dialog uses: dimmed backdrop, head with a close button,
// body and footer. Escape closes only the newest dialog.
import { useEffect, useRef, type ReactNode } from 'react';
import { X } from 'lucide-react';
import { store } from '../../store/store';

const closeStack: Array<() => void> = [];

export function closeTopModal(): boolean {
  const close = closeStack[closeStack.length - 1];
  if (!close) return false;
  close();
  return true;
}

export interface ModalProps {
  title: string;
  subtitle?: string;
  icon?: ReactNode;
  size?: 'sm' | 'md';
  onClose: () => void;
  children: ReactNode;
  footer?: ReactNode;
  head?: ReactNode;
  bodyClass?: string;
  screen?: string;
}

export function ModalWindow({ title, subtitle, icon, size, onClose, children, footer, head, bodyClass = 'pad', screen }: ModalProps) {
  const closeRef = useRef(onClose);
  closeRef.current = onClose;
  useEffect(() => {
    const close = () => closeRef.current();
    closeStack.push(close);
    store.getState().pushModal(1);
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || closeStack[closeStack.length - 1] !== close) return;
      e.stopPropagation();
      e.preventDefault();
      close();
    };
    window.addEventListener('keydown', onKey, true);
    return () => {
      window.removeEventListener('keydown', onKey, true);
      const i = closeStack.lastIndexOf(close);
      if (i >= 0) closeStack.splice(i, 1);
      store.getState().pushModal(-1);
    };
  }, []);
  return (
    <div
      className="modal-backdrop"
      data-screen={screen}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className={`modal modal-window${size ? ` modal-${size}` : ''}`} role="dialog" aria-label={title}>
        <div className="modal-head">
          {icon}
          <div className="modal-titles">
            <h2>{title}</h2>
            {subtitle && <p>{subtitle}</p>}
          </div>
          {head}
          <button className="modal-close" title="Fermer (Échap)" aria-label="Fermer (Échap)" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
        <div className={`modal-body ${bodyClass}`}>{children}</div>
        {footer && <div className="modal-foot">{footer}</div>}
      </div>
    </div>
  );
}

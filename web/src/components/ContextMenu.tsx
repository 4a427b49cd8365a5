// The context menu shared by the channel list, the guide and the player box.
// It stays inside the window and is cut out of the video under it.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { useCutout } from '../screens/player/useCutout';
import { clampMenu } from './windowRange';

export type MenuEntry =
  | { separator: true }
  | { separator?: false; label: string; icon?: ReactNode; action: () => void; danger?: boolean; disabled?: boolean };

export interface MenuState {
  x: number;
  y: number;
  title?: string;
  entries: MenuEntry[];
}

export function ContextMenu({ menu, onClose }: { menu: MenuState; onClose: () => void }) {
  const box = useRef<HTMLDivElement>(null);
  const [pos, setPos] = useState({ x: menu.x, y: menu.y });
  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    setPos(clampMenu(menu.x, menu.y, el.offsetWidth, el.offsetHeight, window.innerWidth, window.innerHeight));
  }, [menu]);
  useCutout('context-menu', box, true, 12);
  useEffect(() => {
    const down = (e: MouseEvent) => {
      if (box.current && !box.current.contains(e.target as Node)) onClose();
    };
    const key = (e: KeyboardEvent) => e.key === 'Escape' && onClose();
    window.addEventListener('mousedown', down, true);
    window.addEventListener('keydown', key);
    window.addEventListener('blur', onClose);
    return () => {
      window.removeEventListener('mousedown', down, true);
      window.removeEventListener('keydown', key);
      window.removeEventListener('blur', onClose);
    };
  }, [onClose]);
  return (
    <div ref={box} className="context-menu" role="menu" style={{ left: pos.x, top: pos.y }} onContextMenu={(e) => e.preventDefault()}>
      {menu.title && <div className="context-menu-title">{menu.title}</div>}
      {menu.entries.map((entry, i) =>
        entry.separator ? (
          <div key={i} className="context-menu-separator" />
        ) : (
          <button
            key={i}
            role="menuitem"
            className={`context-menu-item${entry.danger ? ' danger' : ''}`}
            disabled={entry.disabled}
            onClick={() => {
              onClose();
              entry.action();
            }}
          >
            {entry.icon}
            <span>{entry.label}</span>
          </button>
        ),
      )}
    </div>
  );
}

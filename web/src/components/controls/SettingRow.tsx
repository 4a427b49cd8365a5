// One setting: a bold title, an optional description and note, and its control.
import type { ReactNode } from 'react';

export interface SettingRowProps {
  title: ReactNode;
  description?: ReactNode;
  note?: ReactNode;
  stacked?: boolean;
  children?: ReactNode;
  className?: string;
}

export function SettingRow({ title, description, note, stacked, children, className }: SettingRowProps) {
  return (
    <div className={`settings-row${stacked ? ' stacked' : ''}${className ? ` ${className}` : ''}`}>
      <div className="settings-row-text">
        <div className="settings-row-title">{title}</div>
        {description != null && description !== '' && <div className="settings-row-description">{description}</div>}
        {note != null && note !== '' && <div className="settings-row-note">{note}</div>}
      </div>
      {children != null && <div className="settings-row-control">{children}</div>}
    </div>
  );
}

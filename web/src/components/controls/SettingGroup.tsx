// A section of settings: a header with icon, title and a small extra, over its rows.
import type { ReactNode } from 'react';

export interface SettingGroupProps {
  title: ReactNode;
  icon?: ReactNode;
  extra?: ReactNode;
  children?: ReactNode;
}

export function SettingGroup({ title, icon, extra, children }: SettingGroupProps) {
  return (
    <section className="setting-group">
      <header className="setting-group-head">
        {icon}
        <h3>{title}</h3>
        {extra != null && <div className="setting-group-extra">{extra}</div>}
      </header>
      <div className="setting-group-rows">{children}</div>
    </section>
  );
}

-- SPDX-License-Identifier: GPL-3.0-or-later
-- The schema of version 1, as offices and cities had it: the test of the upgrade starts from it.
-- The city's database of ticket events: every office ships its history here.
-- Run once by the database's owner:  psql -d city -f central-schema.sql
-- Running it again changes nothing.
BEGIN;

CREATE SCHEMA IF NOT EXISTS calling;

-- The version of this schema; a server that finds a newer one ships nothing.
CREATE TABLE IF NOT EXISTS calling.schema_version (version integer NOT NULL);
INSERT INTO calling.schema_version (version)
SELECT 1 WHERE NOT EXISTS (SELECT 1 FROM calling.schema_version);

-- Which login role ships which office's events; the office sets its display name.
CREATE TABLE IF NOT EXISTS calling.offices (
    office text PRIMARY KEY CHECK (office ~ '^[A-Za-z0-9-]{1,32}$'),
    role name NOT NULL UNIQUE,
    name text
);

-- One row per event of a ticket's life, as in each office's history file. The key
-- makes every event arrive once: the office, the identity of the history file it
-- came from and its id in that file. `at` is the office's local time, `ms` the
-- milliseconds since the epoch the office's waits count with; `arrived` is when the
-- centre took the row.
CREATE TABLE IF NOT EXISTS calling.events (
    office text NOT NULL,
    file text NOT NULL,
    id bigint NOT NULL,
    run bigint NOT NULL,
    day date NOT NULL,
    at timestamp NOT NULL,
    ms bigint NOT NULL,
    kind text NOT NULL,
    ticket integer NOT NULL,
    queue integer,
    counter integer,
    ahead integer,
    sent integer,
    remaining integer,
    issue bigint,
    arrived timestamptz NOT NULL DEFAULT clock_timestamp(),
    PRIMARY KEY (office, file, id)
);
CREATE INDEX IF NOT EXISTS events_by_day ON calling.events (day, office);
-- The events of a ticket, found from its issued event, for the city's report: the index
-- holds what the report reads of them.
CREATE INDEX IF NOT EXISTS events_by_issue ON calling.events (office, file, issue)
    INCLUDE (id, kind, sent, ms);
-- The tickets issued on a day, for the city's report.
CREATE INDEX IF NOT EXISTS events_issued_by_day ON calling.events (day)
    INCLUDE (office, file, id, ms, at) WHERE kind = 'issued';

-- The office logins are members of vorenta_office, the report logins of vorenta_report.
DO $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vorenta_office') THEN
        CREATE ROLE vorenta_office NOLOGIN;
    END IF;
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'vorenta_report') THEN
        CREATE ROLE vorenta_report NOLOGIN;
    END IF;
END
$$;

-- The office of the login that runs the statement.
CREATE OR REPLACE FUNCTION calling.my_office() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = calling, pg_temp
    AS $$ SELECT office FROM calling.offices WHERE role = session_user $$;

-- An office names itself, and only itself.
CREATE OR REPLACE FUNCTION calling.name_office(new_name text) RETURNS void
    LANGUAGE sql SECURITY DEFINER SET search_path = calling, pg_temp
    AS $$ UPDATE calling.offices SET name = new_name WHERE role = session_user $$;

-- A new office: its login (made when missing), a member of vorenta_office, tied to its
-- code, e.g.  SELECT calling.add_office('office_varoshaza', 'VH-1');
CREATE OR REPLACE FUNCTION calling.add_office(login name, code text) RETURNS void
    LANGUAGE plpgsql AS $$
BEGIN
    IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = login) THEN
        EXECUTE format('CREATE ROLE %I LOGIN', login);
    END IF;
    EXECUTE format('GRANT vorenta_office TO %I', login);
    INSERT INTO calling.offices (office, role) VALUES (code, login);
END
$$;

REVOKE ALL ON ALL TABLES IN SCHEMA calling FROM PUBLIC;
REVOKE ALL ON FUNCTION calling.my_office(), calling.name_office(text),
    calling.add_office(name, text) FROM PUBLIC;
GRANT USAGE ON SCHEMA calling TO vorenta_office, vorenta_report;
GRANT SELECT ON calling.schema_version TO vorenta_office, vorenta_report;
GRANT SELECT ON calling.offices TO vorenta_report;
GRANT SELECT, INSERT ON calling.events TO vorenta_office;
GRANT SELECT ON calling.events TO vorenta_report;
GRANT EXECUTE ON FUNCTION calling.my_office(), calling.name_office(text) TO vorenta_office;

-- Row-level security: an office writes and reads its own rows only and can neither
-- change nor delete any (no UPDATE or DELETE is granted); the reports read them all.
-- The office is looked up once per statement (a subquery), not once per row.
ALTER TABLE calling.events ENABLE ROW LEVEL SECURITY;
ALTER TABLE calling.events FORCE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS office_inserts_own ON calling.events;
DROP POLICY IF EXISTS office_reads_own ON calling.events;
DROP POLICY IF EXISTS report_reads_all ON calling.events;
CREATE POLICY office_inserts_own ON calling.events FOR INSERT TO vorenta_office
    WITH CHECK (office = (SELECT calling.my_office()));
CREATE POLICY office_reads_own ON calling.events FOR SELECT TO vorenta_office
    USING (office = (SELECT calling.my_office()));
CREATE POLICY report_reads_all ON calling.events FOR SELECT TO vorenta_report USING (true);

COMMIT;
